//! Placeholder for the test helpers.
