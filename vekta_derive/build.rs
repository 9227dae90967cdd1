// Builds the C++ core (every .cpp under ../src) into a static library that the
// macro crate links. Files compile in parallel, always optimised: the core
// runs inside the compiler on every derive, so a debug build of it would slow
// down every user's build.
//
// Environment: CXX (default `c++`), CXXFLAGS (extra flags, whitespace
// separated), AR (default `ar`), NUM_JOBS (parallel compiles).

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const LIBRARY: &str = "vekta_derive_core";

fn main() {
    let manifest_dir = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let src_dir = manifest_dir.join("..").join("src");
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let obj_dir = out_dir.join("obj");

    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
    println!("cargo:rerun-if-env-changed=AR");
    println!("cargo:rerun-if-changed={}", src_dir.display());

    let mut files = Vec::new();
    walk(&src_dir, &mut files);
    files.sort();
    for file in &files {
        println!("cargo:rerun-if-changed={}", file.display());
    }
    let sources: Vec<&PathBuf> = files.iter().filter(|f| has_extension(f, "cpp")).collect();
    if sources.is_empty() {
        fail(&format!("no C++ sources found under {}", src_dir.display()));
    }

    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    let mut flags: Vec<String> = ["-std=c++20", "-O2", "-fPIC"].iter().map(|s| s.to_string()).collect();
    flags.push(format!("-I{}", src_dir.display()));
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(str::to_string));
    }

    // Objects are reused only when built by the same command line and newer
    // than their source and every header (headers are few and shared widely).
    let stamp_path = obj_dir.join("flags.stamp");
    let stamp = format!("{cxx}\n{}\n", flags.join("\n"));
    let same_flags = fs::read_to_string(&stamp_path).map(|s| s == stamp).unwrap_or(false);
    let newest_header = files
        .iter()
        .filter(|f| !has_extension(f, "cpp"))
        .filter_map(|f| modified(f))
        .max()
        .unwrap_or(SystemTime::UNIX_EPOCH);

    let jobs: Vec<(&PathBuf, PathBuf)> = sources
        .iter()
        .map(|src| {
            let relative = src.strip_prefix(&src_dir).expect("source under src");
            (*src, obj_dir.join(relative).with_extension("o"))
        })
        .collect();
    let mut stale: Vec<&(&PathBuf, PathBuf)> = jobs
        .iter()
        .filter(|(src, obj)| {
            let Some(obj_time) = modified(obj) else { return true };
            let src_time = modified(src).unwrap_or(SystemTime::now());
            !same_flags || obj_time < src_time || obj_time < newest_header
        })
        .collect();
    // Largest sources first, so the longest compiles do not start last.
    stale.sort_by_key(|(src, _)| std::cmp::Reverse(fs::metadata(src).map(|m| m.len()).unwrap_or(0)));

    for (_, obj) in &stale {
        if let Some(parent) = obj.parent() {
            fs::create_dir_all(parent).unwrap_or_else(|e| fail(&format!("cannot create {}: {e}", parent.display())));
        }
    }
    compile_all(&cxx, &flags, &stale);
    let _ = fs::write(&stamp_path, &stamp);

    let archive = out_dir.join(format!("lib{LIBRARY}.a"));
    let _ = fs::remove_file(&archive); // so objects of deleted sources do not linger
    let ar = env::var("AR").unwrap_or_else(|_| "ar".to_string());
    let mut cmd = Command::new(&ar);
    cmd.arg("crs").arg(&archive);
    for (_, obj) in &jobs {
        cmd.arg(obj);
    }
    run_or_fail(&mut cmd, &format!("{ar} crs {}", archive.display()));

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIBRARY}");
    println!("cargo:rustc-link-lib=dylib=stdc++");
}

/// Compiles the given sources with one worker per available core, collecting
/// every failure before failing the build so all compiler output is shown.
fn compile_all(cxx: &str, flags: &[String], jobs: &[&(&PathBuf, PathBuf)]) {
    let workers = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(1)
        .clamp(1, jobs.len().max(1));
    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                let Some((src, obj)) = jobs.get(i) else { break };
                let result = Command::new(cxx).args(flags).arg("-c").arg(src).arg("-o").arg(obj).output();
                let failure = match result {
                    Ok(out) if out.status.success() => None,
                    Ok(out) => Some(format!(
                        "{}{}",
                        String::from_utf8_lossy(&out.stdout),
                        String::from_utf8_lossy(&out.stderr)
                    )),
                    Err(e) => Some(format!("cannot run {cxx}: {e}")),
                };
                if let Some(text) = failure {
                    let _ = fs::remove_file(obj);
                    failures.lock().unwrap().push(format!("error compiling {}:\n{text}", src.display()));
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        for f in &failures {
            eprintln!("{f}");
        }
        fail(&format!("{} C++ source file(s) failed to compile", failures.len()));
    }
}

fn walk(dir: &Path, out: &mut Vec<PathBuf>) {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", dir.display())));
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            walk(&path, out);
        } else if has_extension(&path, "cpp") || has_extension(&path, "h") {
            out.push(path);
        }
    }
}

fn has_extension(path: &Path, ext: &str) -> bool {
    path.extension().map_or(false, |e| e == ext)
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

fn run_or_fail(cmd: &mut Command, what: &str) {
    match cmd.output() {
        Ok(out) if out.status.success() => {}
        Ok(out) => fail(&format!(
            "{what} failed:\n{}{}",
            String::from_utf8_lossy(&out.stdout),
            String::from_utf8_lossy(&out.stderr)
        )),
        Err(e) => fail(&format!("cannot run {what}: {e}")),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("{message}");
    std::process::exit(1);
}
