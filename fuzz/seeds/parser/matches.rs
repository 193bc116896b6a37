// Patterns in match arms, let-else and if-let chains of old.
pub enum Token { Num(i64), Op(char), Group(Vec<Token>), End }

pub fn eval(tokens: &[Token]) -> Option<i64> {
    let [first, rest @ ..] = tokens else { return None };
    let mut value = match first {
        Token::Num(n) if *n >= 0 => *n,
        Token::Num(n) => -n,
        Token::Group(inner) => eval(inner)?,
        Token::Op('-' | '+') | Token::End => 0,
        Token::Op(_) => return None,
    };
    for pair in rest.chunks(2) {
        value = match (pair.get(0), pair.get(1)) {
            (Some(Token::Op('+')), Some(Token::Num(n))) => value + n,
            (Some(Token::Op('*')), Some(&Token::Num(ref n))) => value * *n,
            (Some(Token::Op(c)), _) if c.is_whitespace() => value,
            (None, _) | (_, None) => break,
            _ => return None,
        };
    }
    if let 0..=9 = value { Some(value) } else { Some(value.clamp(i64::MIN + 1, i64::MAX)) }
}

pub fn kind(x: &(u8, [u8; 3])) -> &'static str {
    match x {
        (0, [a, .., b]) if a == b => "same ends",
        (1..=9, [_, mid, _]) => if *mid > 0 { "digit" } else { "zero" },
        (n @ 10.., _) if n % 2 == 0 => "even",
        &(_, ref all) => if all.is_empty() { "none" } else { "other" },
    }
}
