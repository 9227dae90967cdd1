//! Compiles each `ui/*.rs` fixture with rustc against the built derive
//! macros and compares the diagnostics with `ui/<name>.stderr`.
//! `VKD_BLESS=1` rewrites the expected files from what rustc printed.
//!
//! rustc reports in its JSON form, so that every error keeps where its span
//! ends as well as where it starts: an expected file lists each error's
//! message, then `--> file:L:C-L:C` for its primary span and
//! `--- file:L:C-L:C` for each further span in the fixture (columns count
//! characters from 1; the end column is one past the last character).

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
        cmd.args(["--edition", "2021", "--crate-type", "lib", "--emit", "metadata", "--error-format", "json"])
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
        let diagnostics = parse_diagnostics(&String::from_utf8_lossy(&output.stderr));
        let actual = normalize(&diagnostics, &ui_dir);
        let stderr = rendered(&diagnostics);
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

/// Keeps what identifies a diagnostic (its message and the places it points
/// at in the fixture) and drops what varies between compiler versions
/// (labels, notes, help, code snippets, counts).
fn normalize(diagnostics: &[Json], ui_dir: &Path) -> String {
    let dir = format!("{}/", ui_dir.display());
    let mut out = String::new();
    for diagnostic in diagnostics {
        if diagnostic.get("level").and_then(Json::as_str) != Some("error") {
            continue;
        }
        let message = diagnostic.get("message").and_then(Json::as_str).unwrap_or_default();
        if message.starts_with("aborting due to") {
            continue;
        }
        match diagnostic.get("code").and_then(|c| c.get("code")).and_then(Json::as_str) {
            Some(code) => out.push_str(&format!("error[{code}]: {message}\n")),
            None => out.push_str(&format!("error: {message}\n")),
        }
        let spans = diagnostic.get("spans").and_then(Json::as_array).unwrap_or_default();
        // The primary span first, then the others in the compiler's order.
        let mut spans: Vec<&Json> = spans.iter().collect();
        spans.sort_by_key(|span| span.get("is_primary").and_then(Json::as_bool) != Some(true));
        for span in spans {
            let file = span.get("file_name").and_then(Json::as_str).unwrap_or_default();
            let primary = span.get("is_primary").and_then(Json::as_bool) == Some(true);
            if !primary && !file.starts_with(&dir) {
                continue;
            }
            let number = |key| span.get(key).and_then(Json::as_number).unwrap_or(0);
            out.push_str(&format!(
                "{} {}:{}:{}-{}:{}\n",
                if primary { "-->" } else { "---" },
                file.replace(&dir, "$DIR/"),
                number("line_start"),
                number("column_start"),
                number("line_end"),
                number("column_end"),
            ));
        }
    }
    out
}

/// rustc's own rendering of the diagnostics, shown when a fixture fails.
fn rendered(diagnostics: &[Json]) -> String {
    diagnostics.iter().filter_map(|d| d.get("rendered").and_then(Json::as_str)).collect()
}

/// One value of the compiler's JSON diagnostics (one object per line).
enum Json {
    Null,
    Bool(bool),
    Number(f64),
    String(String),
    Array(Vec<Json>),
    Object(Vec<(String, Json)>),
}

impl Json {
    fn get(&self, key: &str) -> Option<&Json> {
        match self {
            Json::Object(members) => members.iter().find(|(k, _)| k == key).map(|(_, v)| v),
            _ => None,
        }
    }
    fn as_str(&self) -> Option<&str> {
        match self {
            Json::String(s) => Some(s),
            _ => None,
        }
    }
    fn as_bool(&self) -> Option<bool> {
        match self {
            Json::Bool(b) => Some(*b),
            _ => None,
        }
    }
    fn as_number(&self) -> Option<u64> {
        match self {
            Json::Number(n) => Some(*n as u64),
            _ => None,
        }
    }
    fn as_array(&self) -> Option<&[Json]> {
        match self {
            Json::Array(items) => Some(items),
            _ => None,
        }
    }
}

/// Lines that are not JSON (a crash of the compiler, say) become plain
/// errors, so that they still show up in the comparison.
fn parse_diagnostics(stderr: &str) -> Vec<Json> {
    stderr
        .lines()
        .filter(|line| !line.trim().is_empty())
        .map(|line| {
            let mut parser = JsonParser { text: line.as_bytes(), pos: 0 };
            parser.value().unwrap_or_else(|| {
                Json::Object(vec![
                    ("level".to_string(), Json::String("error".to_string())),
                    ("message".to_string(), Json::String(format!("unreadable compiler output: {line}"))),
                    ("rendered".to_string(), Json::String(format!("{line}\n"))),
                ])
            })
        })
        .collect()
}

struct JsonParser<'a> {
    text: &'a [u8],
    pos: usize,
}

impl JsonParser<'_> {
    fn skip_space(&mut self) {
        while self.text.get(self.pos).map_or(false, |b| b.is_ascii_whitespace()) {
            self.pos += 1;
        }
    }
    fn eat(&mut self, byte: u8) -> bool {
        self.skip_space();
        let found = self.text.get(self.pos) == Some(&byte);
        if found {
            self.pos += 1;
        }
        found
    }
    fn keyword(&mut self, word: &str, value: Json) -> Option<Json> {
        let found = self.text[self.pos..].starts_with(word.as_bytes());
        self.pos += word.len();
        found.then_some(value)
    }
    fn value(&mut self) -> Option<Json> {
        self.skip_space();
        match *self.text.get(self.pos)? {
            b'n' => self.keyword("null", Json::Null),
            b't' => self.keyword("true", Json::Bool(true)),
            b'f' => self.keyword("false", Json::Bool(false)),
            b'"' => self.string().map(Json::String),
            b'[' => {
                self.pos += 1;
                let mut items = Vec::new();
                if !self.eat(b']') {
                    loop {
                        items.push(self.value()?);
                        if self.eat(b']') {
                            break;
                        }
                        if !self.eat(b',') {
                            return None;
                        }
                    }
                }
                Some(Json::Array(items))
            }
            b'{' => {
                self.pos += 1;
                let mut members = Vec::new();
                if !self.eat(b'}') {
                    loop {
                        self.skip_space();
                        let key = self.string()?;
                        if !self.eat(b':') {
                            return None;
                        }
                        members.push((key, self.value()?));
                        if self.eat(b'}') {
                            break;
                        }
                        if !self.eat(b',') {
                            return None;
                        }
                    }
                }
                Some(Json::Object(members))
            }
            _ => {
                let start = self.pos;
                while self.text.get(self.pos).map_or(false, |b| b"+-.eE0123456789".contains(b)) {
                    self.pos += 1;
                }
                std::str::from_utf8(&self.text[start..self.pos]).ok()?.parse().ok().map(Json::Number)
            }
        }
    }
    fn string(&mut self) -> Option<String> {
        if self.text.get(self.pos) != Some(&b'"') {
            return None;
        }
        self.pos += 1;
        let mut bytes = Vec::new();
        loop {
            let byte = *self.text.get(self.pos)?;
            self.pos += 1;
            match byte {
                b'"' => return String::from_utf8(bytes).ok(),
                b'\\' => {
                    let escape = *self.text.get(self.pos)?;
                    self.pos += 1;
                    let simple = match escape {
                        b'n' => Some(b'\n'),
                        b't' => Some(b'\t'),
                        b'r' => Some(b'\r'),
                        b'b' => Some(8),
                        b'f' => Some(12),
                        b'u' => None,
                        other => Some(other),
                    };
                    match simple {
                        Some(b) => bytes.push(b),
                        None => {
                            let mut unit = self.hex4()?;
                            // A surrogate pair stands for one character.
                            if (0xD800..0xDC00).contains(&unit) && self.text[self.pos..].starts_with(b"\\u") {
                                self.pos += 2;
                                let low = self.hex4()?;
                                unit = 0x10000 + ((unit - 0xD800) << 10) + (low.wrapping_sub(0xDC00) & 0x3FF);
                            }
                            let c = char::from_u32(unit).unwrap_or(char::REPLACEMENT_CHARACTER);
                            bytes.extend_from_slice(c.encode_utf8(&mut [0; 4]).as_bytes());
                        }
                    }
                }
                other => bytes.push(other),
            }
        }
    }
    fn hex4(&mut self) -> Option<u32> {
        let digits = std::str::from_utf8(self.text.get(self.pos..self.pos + 4)?).ok()?;
        self.pos += 4;
        u32::from_str_radix(digits, 16).ok()
    }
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
