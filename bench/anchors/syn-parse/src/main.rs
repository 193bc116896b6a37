//! Parses every .rs file under the folders given with syn, the usual Rust parser, as the anchor
//! of the benchmark table and of the corpus check. Prints one line: "files N bytes B failures F
//! seconds S", where S times the parse loop alone: every file is read before the clock starts.
//! Failures go to stderr, one a line: "PATH: ERROR".

use std::fs;
use std::path::{Path, PathBuf};
use std::time::Instant;

// The folders the source set skips, so both sides parse the same files.
fn is_skipped(name: &str) -> bool {
    name == ".git" || name == "target" || name == "node_modules" || name.starts_with(".target")
}

fn collect(folder: &Path, found: &mut Vec<PathBuf>) {
    let entries = match fs::read_dir(folder) {
        Ok(entries) => entries,
        Err(_) => return,
    };
    for entry in entries.flatten() {
        let path = entry.path();
        let file_type = match entry.file_type() {
            Ok(file_type) => file_type,
            Err(_) => continue,
        };
        let name = entry.file_name().to_string_lossy().into_owned();
        if file_type.is_dir() {
            if !is_skipped(&name) {
                collect(&path, found);
            }
        } else if file_type.is_file() && name.ends_with(".rs") {
            found.push(path);
        }
    }
}

fn main() {
    let folders: Vec<PathBuf> = std::env::args().skip(1).map(PathBuf::from).collect();
    if folders.is_empty() {
        eprintln!("usage: syn-parse FOLDER...");
        std::process::exit(2);
    }
    let mut paths = Vec::new();
    for folder in &folders {
        collect(folder, &mut paths);
    }
    paths.sort();
    // Files that are not UTF-8 are left out, as the source set leaves them out.
    let files: Vec<(PathBuf, String)> = paths
        .into_iter()
        .filter_map(|path| {
            let text = String::from_utf8(fs::read(&path).ok()?).ok()?;
            Some((path, text))
        })
        .collect();
    let bytes: usize = files.iter().map(|(_, text)| text.len()).sum();

    // syn recurses deeply on long expression chains: give the parse loop a large stack.
    let parse = std::thread::Builder::new()
        .stack_size(1 << 28)
        .spawn(move || {
            let start = Instant::now();
            let mut failed = Vec::new();
            for (path, text) in &files {
                if let Err(error) = syn::parse_file(text) {
                    failed.push((path, error));
                }
            }
            let seconds = start.elapsed().as_secs_f64();
            for (path, error) in &failed {
                eprintln!("{}: {}", path.display(), error);
            }
            (files.len(), failed.len(), seconds)
        })
        .expect("spawn the parse thread");
    let (count, failures, seconds) = parse.join().expect("the parse thread");
    println!("files {} bytes {} failures {} seconds {:.3}", count, bytes, failures, seconds);
}
