//! Items and generics.
use std::collections::HashMap;
use std::fmt::{self, Display};

pub const LIMIT: usize = 16;
static NAMES: [&str; 2] = ["a", "b"];

#[derive(Debug, Clone, PartialEq)]
pub struct Pair<T: Clone, const N: usize> {
    pub items: [T; N],
    index: HashMap<String, usize>,
}

pub enum Shape<'a> {
    Dot,
    Line(&'a str, u32),
    Box { width: u32, height: u32 },
}

pub trait Area: Display + Send {
    type Unit: Copy + Default;
    fn area(&self) -> Self::Unit;
    fn doubled(&self) -> Self::Unit where Self::Unit: std::ops::Add<Output = Self::Unit> {
        self.area() + self.area()
    }
}

impl<'a> Display for Shape<'a> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}", NAMES.len())
    }
}

pub(crate) mod inner {
    pub unsafe fn raw<T: ?Sized>(value: *const T) -> *const T { value }
    pub async fn later(x: impl Into<u64>) -> Result<u64, Box<dyn std::error::Error>> { Ok(x.into()) }
}
