#!/usr/bin/env bash
# Builds the derive macros and runs the demo crate that uses them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export PATH="$HOME/.cargo/bin:$PATH"
cargo run --release -p demo
