//! Compiles each `ui/*.rs` fixture with rustc against the built derive
//! macros and compares the diagnostics with `ui/<name>.stderr`.
//! `VKD_BLESS=1` rewrites the expected files from what rustc printed.

use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::SystemTime;

#[test]
fn ui_fixtures() {
    let ui_dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("ui");
    let deps_dir = deps_dir();
    let derive_lib = newest_artifact(&deps_dir, "libvekta_derive-", ".so")
        .expect("built vekta_derive library next to the test executable");
    // Builds of the runtime without its `derive` feature leave rlibs that do
    // not re-export the macros; those never mention the macro crate.
    let runtime_lib = newest_artifact_where(&deps_dir, "libvekta-", ".rlib", |path| {
        fs::read(path).map_or(false, |bytes| bytes.windows(12).any(|w| w == b"vekta_derive"))
    });
    let bless = std::env::var_os("VKD_BLESS").map_or(false, |v| v == "1");
    let scratch = std::env::temp_dir().join(format!("vkd-ui-{}", std::process::id()));
    fs::create_dir_all(&scratch).unwrap();

    let mut fixtures: Vec<PathBuf> = fs::read_dir(&ui_dir)
        .unwrap()
        .flatten()
        .map(|e| e.path())
        .filter(|p| p.extension().map_or(false, |e| e == "rs"))
        .collect();
    fixtures.sort();
    assert!(!fixtures.is_empty(), "no fixtures in {}", ui_dir.display());

    let mut failures = Vec::new();
    for fixture in &fixtures {
        let name = fixture.file_stem().unwrap().to_string_lossy().into_owned();
        let mut cmd = Command::new(std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string()));
        cmd.args(["--edition", "2021", "--crate-type", "lib", "--emit", "metadata"])
            .arg("--crate-name")
            .arg(format!("ui_{name}"))
            .arg("--out-dir")
            .arg(&scratch)
            .arg("--extern")
            .arg(format!("vekta_derive={}", derive_lib.display()))
            .arg("-L")
            .arg(format!("dependency={}", deps_dir.display()))
            .arg(fixture)
            .current_dir(&ui_dir)
            .env("RUSTC_COLOR", "never");
        if let Some(lib) = &runtime_lib {
            cmd.arg("--extern").arg(format!("vekta={}", lib.display()));
        }
        let output = cmd.output().expect("run rustc");
        let stderr = String::from_utf8_lossy(&output.stderr);
        let actual = normalize(&stderr, &ui_dir);
        let expected_path = ui_dir.join(format!("{name}.stderr"));

        if output.status.success() {
            failures.push(format!("{name}: compiled, but it should fail"));
            continue;
        }
        if bless {
            fs::write(&expected_path, &actual).unwrap();
            continue;
        }
        let expected = fs::read_to_string(&expected_path).unwrap_or_default();
        if expected != actual {
            failures.push(format!(
                "{name}: diagnostics differ (- expected, + actual; VKD_BLESS=1 to accept):\n{}\nfull rustc output:\n{stderr}",
                diff(&expected, &actual)
            ));
        }
    }
    let _ = fs::remove_dir_all(&scratch);
    assert!(failures.is_empty(), "\n{}", failures.join("\n\n"));
}

/// Keeps what identifies a diagnostic (its message and location) and drops
/// what varies between compiler versions (notes, code snippets, counts).
fn normalize(stderr: &str, ui_dir: &Path) -> String {
    let dir = format!("{}/", ui_dir.display());
    let mut out = String::new();
    for line in stderr.lines() {
        let line = line.replace(&dir, "$DIR/");
        let trimmed = line.trim_start();
        let keep = (trimmed.starts_with("error") && !trimmed.starts_with("error: aborting due to"))
            || trimmed.starts_with("--> ");
        if keep {
            out.push_str(trimmed.trim_end());
            out.push('\n');
        }
    }
    out
}

fn diff(expected: &str, actual: &str) -> String {
    let expected: Vec<&str> = expected.lines().collect();
    let actual: Vec<&str> = actual.lines().collect();
    let mut out = String::new();
    for i in 0..expected.len().max(actual.len()) {
        match (expected.get(i), actual.get(i)) {
            (Some(e), Some(a)) if e == a => out.push_str(&format!("  {e}\n")),
            (e, a) => {
                if let Some(e) = e {
                    out.push_str(&format!("- {e}\n"));
                }
                if let Some(a) = a {
                    out.push_str(&format!("+ {a}\n"));
                }
            }
        }
    }
    out
}

/// `target/<profile>/deps`, where the test executable itself lives.
fn deps_dir() -> PathBuf {
    let exe = std::env::current_exe().unwrap();
    exe.parent().unwrap().to_path_buf()
}

fn newest_artifact(dir: &Path, prefix: &str, suffix: &str) -> Option<PathBuf> {
    newest_artifact_where(dir, prefix, suffix, |_| true)
}

fn newest_artifact_where(dir: &Path, prefix: &str, suffix: &str, accept: impl Fn(&Path) -> bool) -> Option<PathBuf> {
    fs::read_dir(dir)
        .ok()?
        .flatten()
        .filter(|e| {
            let name = e.file_name().to_string_lossy().into_owned();
            name.starts_with(prefix) && name.ends_with(suffix) && accept(&e.path())
        })
        .max_by_key(|e| e.metadata().and_then(|m| m.modified()).unwrap_or(SystemTime::UNIX_EPOCH))
        .map(|e| e.path())
}
