// Environment reads, errors, panics and unsafe code.
use std::{env, fs, io};

#[derive(Debug)]
pub enum LoadError { Missing(String), Io(io::Error) }

impl From<io::Error> for LoadError {
    fn from(error: io::Error) -> Self { LoadError::Io(error) }
}

pub fn config_path() -> Result<String, LoadError> {
    env::var("APP_CONFIG").map_err(|_| LoadError::Missing("APP_CONFIG".into()))
}

pub fn load() -> Result<String, LoadError> {
    let path = config_path()?;
    let text = fs::read_to_string(&path)?;
    if text.is_empty() {
        panic!("empty config at {path}");
    }
    Ok(text)
}

pub fn first_byte(data: &[u8]) -> u8 {
    let debug = option_env!("APP_DEBUG").is_some();
    let value = data.first().copied().unwrap_or_else(|| unreachable!());
    if debug { eprintln!("{value}") }
    // SAFETY: the slice is not empty once `first` gave a byte.
    unsafe { *data.as_ptr() }
}

pub async fn later() -> usize { load().map(|text| text.len()).unwrap_or_default() }
