//! Compiler-level tests of the derives live in `tests/`; fixtures in `ui/`.
