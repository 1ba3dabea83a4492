# The Rust symbol demangler, its Punycode decoder and UTF-8 encoder.
