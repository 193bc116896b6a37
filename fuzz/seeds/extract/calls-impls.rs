//! Calls, methods and trait impls across modules.
pub mod store {
    use std::collections::BTreeMap;

    #[derive(Default)]
    pub struct Store { items: BTreeMap<String, u32> }

    impl Store {
        pub fn new() -> Self { Self::default() }
        pub fn put(&mut self, key: &str, value: u32) -> Option<u32> {
            self.items.insert(key.to_owned(), value)
        }
        pub fn total(&self) -> u32 { self.items.values().sum() }
    }

    pub trait Describe {
        fn describe(&self) -> String;
    }

    impl Describe for Store {
        fn describe(&self) -> String { format!("{} items, {}", self.items.len(), self.total()) }
    }
}

use store::{Describe, Store};

pub fn fill(names: &[&str]) -> Store {
    let mut store = Store::new();
    for (i, name) in names.iter().enumerate() {
        store.put(name, i as u32);
    }
    println!("{}", store.describe());
    store
}

fn helper() -> u32 { fill(&["a", "b"]).total() }

#[cfg(test)]
mod tests {
    #[test]
    fn fills() { assert_eq!(super::helper(), 1); }
}
