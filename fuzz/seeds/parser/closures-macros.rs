// Closures, iterators and macros.
macro_rules! square {
    ($x:expr) => { $x * $x };
    ($($x:expr),+ $(,)?) => { [$(square!($x)),+] };
}

fn apply<F>(f: F, n: i64) -> i64
where
    F: Fn(i64) -> i64,
{
    f(n)
}

pub fn run(values: &[i64]) -> Vec<i64> {
    let offset = 3;
    let add = |x: i64| x + offset;
    let mut total = 0;
    let mut bump = move |x| { total += x; total };
    let squares = square![1, 2, 3];
    let boxed: Box<dyn Fn(i64) -> i64> = Box::new(|x| x - 1);
    let named = format!("{values:?} {} {}", squares.len(), bump(2));
    assert_eq!(apply(add, 1), 4, "{}", named);
    values
        .iter()
        .copied()
        .filter(|&v| v % 2 == 0)
        .map(|v| apply(&*boxed, v))
        .chain(std::iter::once(square!(offset)))
        .collect::<Vec<_>>()
}

#[cfg(test)]
mod tests {
    #[test]
    fn runs() { assert!(super::run(&[2]).len() == 2); }
}
