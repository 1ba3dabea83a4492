#!/usr/bin/env python3
"""Builds a corpus of Rust "v0" symbols with their c++filt demanglings.

Symbols come from small crates compiled here with the installed rustc
(-C symbol-mangling-version=v0; rlib, staticlib and cdylib) and from the
_R symbols that the Rust toolchain's own shared libraries export.  c++filt
(binutils 2.40 and later demangle v0) prints each in full; `short_form`
rewrites that text into the abbreviated form our demangler prints, so the
two can be compared exactly:

  - crate disambiguators ("core[d1ad2ccfc67c7aa1]") are not printed;
  - generic argument lists are "::<>" (in types as well as values), and
    a dyn trait's associated-type bindings one more "<>";
  - function types are "fn...";
  - tuples show at most three elements, then ", ...";
  - lifetimes and binders ("for<'a>") are not printed;
  - constants (array lengths) are hexadecimal without a type suffix:
    "[u8; 16: usize]" is "[u8; 0x10]".

Output, one symbol per line: symbol TAB c++filt-text TAB short-form, the
short form being "-" when c++filt leaves the symbol as it is (rejects it).

Usage: rust_corpus_gen.py OUT.tsv [--sample N] [--seed S]
       rust_corpus_gen.py OUT.tsv --symbols FILE   (c++filt only, no rustc)
  --sample N: keep the crates' own symbols, N others from the crates and N
  from the toolchain (the committed corpus uses --sample 150).
Exits 77 when rustc or c++filt is missing.  A short form of "?" marks a
symbol that c++filt died on (it is run under a 512 MB memory limit and a
timeout) or printed in a form short_form cannot read.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

CRATES = {
"shapes": r'''
#![allow(dead_code, non_snake_case, uncommon_codepoints, mixed_script_confusables, confusable_idents)]
use std::fmt::Debug;
pub struct Foo<T>(pub T);
pub struct Matrix<const N: usize, const M: usize>([[f64; M]; N]);
pub struct Dims<const N: usize, const M: usize>;
impl<const N: usize, const M: usize> Dims<N, M> { #[inline(never)] pub fn count(&self) -> usize { N * M } }
pub trait Shape { fn area(&self) -> f64; fn name(&self) -> &'static str { "shape" } }
impl<T: Debug> Foo<T> { #[inline(never)] pub fn show(&self) -> String { format!("{:?}", self.0) } }
impl Shape for Foo<f64> { fn area(&self) -> f64 { self.0 * 2.0 } }
impl<const N: usize, const M: usize> Matrix<N, M> { #[inline(never)] pub fn rows(&self) -> usize { N } }
pub mod größe { pub fn maß(x: u32) -> u32 { x + 1 } pub struct Größe; impl Größe { pub fn λ(&self) {} } }
pub mod 日本 { pub fn 関数() -> u8 { 3 } pub mod 東京 { pub fn データ<T>(t: T) -> T { t } } }
pub fn ünïcödé_ñame() {}
#[inline(never)] pub fn generic<A: Debug, B: Clone>(a: A, b: B) -> B { let _ = format!("{:?}", a); b.clone() }
#[inline(never)] pub fn konst<const N: usize, const B: bool, const C: char, const I: i64>() -> usize { N }
#[inline(never)] pub fn takes_fn(f: fn(i32, &str) -> bool, g: unsafe extern "C" fn(*const u8, ...)) -> bool { let _ = g; f(1, "a") }
#[inline(never)] pub fn takes_dyn(d: &dyn Fn(&str) -> usize, e: Box<dyn Iterator<Item = u8> + Send>, f: &(dyn Debug + Sync)) -> usize { let _ = (e, f); d("x") }
#[inline(never)] pub fn tuples<T>(t: T) -> T { t }
#[inline(never)] pub fn every_type<T>(_t: T) {}
pub fn instantiate() {
    let f = Foo(1u8); f.show(); Foo("s").show(); Foo(vec![1i64]).show();
    Foo((1i8, 2u16, 3i32, 4u64, 5i128, 6u128)).show();
    generic(1u32, "x"); generic((), [1u8; 4]); generic(&mut 3i16, Some(2.5f32));
    konst::<3, true, 'x', -17>(); konst::<0, false, '日', 9223372036854775807>();
    Matrix::<2, 3>([[0.0; 3]; 2]).rows(); Dims::<4096, 65536>.count(); Dims::<0, 255>.count();
    tuples((1, 2)); tuples((1,)); tuples(()); tuples((1u8, 'c', "s", 1.0f64, true));
    every_type(&[1u8][..]); every_type(&"s"[..]); every_type(&mut [0u32; 8]);
    every_type(0 as *const u8); every_type(0 as *mut (i32, i64)); every_type(None::<fn() -> !>);
    every_type(Foo([[0u8; 2]; 3]));
    every_type(&takes_fn as &dyn Fn(fn(i32, &str) -> bool, unsafe extern "C" fn(*const u8, ...)) -> bool);
    every_type(Box::new(|x: i32| x + 1) as Box<dyn FnMut(i32) -> i32>);
    every_type(Box::new(|x: &u8| *x) as Box<dyn for<'a> Fn(&'a u8) -> u8 + Send + Sync>);
    every_type(Foo(Foo(Foo(Foo(Foo(Foo(Foo(1u8))))))));
    every_type(((((((1,),),),),),));
    every_type(vec![vec![vec![Foo(Foo(Some(Box::new([1u8; 2]))))]]]);
    every_type(std::collections::HashMap::<String, Vec<Foo<&'static str>>>::new());
    every_type(for_each_closure());
    let c = |a: u8| a * 2; every_type(c); c(1);
    let n = 5; let cc = move || { let d = |x: i32| x + n; d(1) }; cc(); every_type(cc);
    größe::maß(1); größe::Größe.λ(); 日本::関数(); 日本::東京::データ(Foo('ü')); ünïcödé_ñame();
    let _ = Foo(1.0f64).area(); let _ = Foo(1.0f64).name();
    let v: Vec<Box<dyn Shape>> = vec![Box::new(Foo(2.0f64))]; for s in &v { s.area(); }
}
fn for_each_closure() -> impl Fn(u8) -> u8 { |x| x }
''',
"nesting": r'''
#![allow(dead_code)]
#[derive(Clone)] pub struct W<A, B>(pub A, pub B);
pub trait Visit { fn visit(&self) -> usize; }
impl<A: Visit, B: Visit> Visit for W<A, B> { #[inline(never)] fn visit(&self) -> usize { self.0.visit() + self.1.visit() } }
impl Visit for u8 { fn visit(&self) -> usize { 1 } }
impl Visit for () { fn visit(&self) -> usize { 0 } }
impl<T: Visit, const N: usize> Visit for [T; N] { #[inline(never)] fn visit(&self) -> usize { N } }
impl<T: Visit> Visit for Option<T> { #[inline(never)] fn visit(&self) -> usize { 2 } }
impl<T: Visit + ?Sized> Visit for &T { #[inline(never)] fn visit(&self) -> usize { (**self).visit() } }
pub mod a { pub mod b { pub mod c { pub mod d { pub mod e {
  #[derive(Clone)] pub struct Deep<T>(pub T);
  impl<T: Clone> Deep<T> { #[inline(never)] pub fn get(&self) -> T { self.0.clone() } }
  pub fn f<T>(t: T) -> T { t }
} } } } }
#[inline(never)] pub fn run<T: Visit>(t: T) -> usize { t.visit() }
pub fn go() -> usize {
  let x = W(W(W(1u8, ()), W((), 1u8)), W(W(1u8, 1u8), W((), ())));
  let y = W(x, W([1u8; 3], Some(W(1u8, 1u8))));
  let z = W(W(&1u8, &()), W([(); 7], Some([Some(1u8); 2])));
  run(y) + run(z) + run(W(W(W(W(W(W(W(W(1u8, 1u8), 1u8), 1u8), 1u8), 1u8), 1u8), 1u8), 1u8))
    + a::b::c::d::e::Deep(a::b::c::d::e::Deep(W(1u8, 2u8))).get().0 .0 as usize
    + a::b::c::d::e::f(a::b::c::d::e::Deep(1u8)).0 as usize
}
''',
"traits": r'''
#![allow(dead_code)]
use std::ops::{Add, Index};
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash, PartialOrd, Ord, Default)]
pub struct P { x: i64, y: i64 }
impl Add for P { type Output = P; fn add(self, o: P) -> P { P { x: self.x + o.x, y: self.y + o.y } } }
impl Index<usize> for P { type Output = i64; fn index(&self, i: usize) -> &i64 { if i == 0 { &self.x } else { &self.y } } }
impl std::fmt::Display for P { fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result { write!(f, "{}", self.x) } }
impl Iterator for P { type Item = (u8, i8, u16, i16, u32); fn next(&mut self) -> Option<Self::Item> { None } }
pub trait Make<T> { fn make() -> Self; }
impl<T: Default> Make<T> for Vec<T> { fn make() -> Self { vec![T::default()] } }
pub fn all() -> String {
  let p = P::default() + P { x: 1, y: 2 };
  let mut h = std::collections::BTreeMap::new(); h.insert(p, [p; 2]);
  let s: std::collections::HashSet<P> = [p].into_iter().collect();
  let v = <Vec<(u8, char)> as Make<(u8, char)>>::make();
  let f = move |q: P| -> Option<P> { Some(q + p) };
  let it: Vec<_> = (0..3).map(|i| P { x: i, y: -i }).filter(|q| q.x > 0).collect();
  format!("{} {:?} {} {:?} {:?} {:?} {}", p, h, s.len(), v, f(p), it, p[1])
}
''',
}


def is_ident_char(c):
    return c.isalnum() or c == "_" or ord(c) >= 0x80


def is_char_literal(s, i):
    """s[i] == "'": a char literal such as 'x' or '\\u{65e5}', not a lifetime."""
    if i + 2 < len(s) and s[i + 1] == "\\":
        return True
    return i + 2 < len(s) and s[i + 2] == "'"


def skip_char_literal(s, i):
    return s.index("'", i + 2) + 1


CLOSERS = {"<": ">", "(": ")", "[": "]", "{": "}"}


def match_bracket(s, i):
    """Index of the bracket closing the one at s[i]."""
    depth = 0
    j = i
    while j < len(s):
        c = s[j]
        if s.startswith("->", j):
            j += 2
            continue
        if c == "'" and is_char_literal(s, j):
            j = skip_char_literal(s, j)
            continue
        if c in CLOSERS:
            depth += 1
        elif c in ">)]}":
            depth -= 1
            if depth == 0:
                return j
        j += 1
    raise ValueError("unbalanced: " + s)


def split_top(s, sep=", "):
    parts, depth, start, j = [], 0, 0, 0
    while j < len(s):
        if s.startswith("->", j):
            j += 2
            continue
        c = s[j]
        if c == "'" and is_char_literal(s, j):
            j = skip_char_literal(s, j)
            continue
        if c in CLOSERS:
            depth += 1
        elif c in ">)]}":
            depth -= 1
        elif depth == 0 and s.startswith(sep, j):
            parts.append(s[start:j])
            j += len(sep)
            start = j
            continue
        j += 1
    parts.append(s[start:])
    return parts


def end_of_type(s, j):
    depth = 0
    while j < len(s):
        if s.startswith("->", j):
            j += 2
            continue
        c = s[j]
        if c in CLOSERS:
            depth += 1
        elif c in ">)]}":
            if depth == 0:
                return j
            depth -= 1
        elif depth == 0 and (c in ",;" or s.startswith(" as ", j)):
            return j
        j += 1
    return j


FN_TYPE = re.compile(r'(unsafe )?(extern "[^"]*" )?fn\(')
LIFETIME = re.compile(r"'[A-Za-z_][A-Za-z0-9_]*")
BINDING = re.compile(r"^[A-Za-z_][A-Za-z0-9_]* = ")


def short_const(text):
    m = re.fullmatch(r"(-?)(\d+)(: [a-z0-9]+)?", text)
    if m:
        return "%s0x%x" % (m.group(1), int(m.group(2)))
    m = re.fullmatch(r"(-?)0x([0-9a-f]+)(: [a-z0-9]+)?", text)
    if m:
        return "%s0x%s" % (m.group(1), m.group(2))
    return text


def short_form(s):
    out = ""
    i = 0
    while i < len(s):
        c = s[i]
        word_start = i == 0 or not is_ident_char(s[i - 1])
        if word_start and s.startswith("for<'", i):
            i = match_bracket(s, i + 3) + 1
            if s.startswith(" ", i):
                i += 1
            continue
        m = FN_TYPE.match(s, i) if word_start else None
        if m:
            j = match_bracket(s, m.end() - 1) + 1
            if s.startswith(" -> ", j):
                j = end_of_type(s, j + 4)
            out += "fn..."
            i = j
            continue
        if c == "[" and out and is_ident_char(out[-1]):
            i = match_bracket(s, i) + 1  # crate disambiguator
            continue
        if c == "[":
            j = match_bracket(s, i)
            parts = split_top(s[i + 1:j], "; ")
            out += "[" + short_form(parts[0])
            if len(parts) == 2:
                out += "; " + short_const(parts[1])
            out += "]"
            i = j + 1
            continue
        # Generic arguments follow a name, "}" or the ">" of "<T>" (an impl
        # path given arguments); a "<" anywhere else opens a qualified path.
        if c == "<" and (out.endswith("::") or (out and (is_ident_char(out[-1]) or out[-1] in "}>"))):
            j = match_bracket(s, i)
            elements = split_top(s[i + 1:j])
            bindings = [e for e in elements if BINDING.match(e)]
            if len(bindings) < len(elements):
                out += "<>" if out.endswith("::") else "::<>"
            if bindings:
                out += "<>"
            i = j + 1
            continue
        if c == "(":
            j = match_bracket(s, i)
            inner = s[i + 1:j]
            if inner == "":
                out += "()"
            elif inner.endswith(",") and len(split_top(inner[:-1])) == 1:
                out += "(" + short_form(inner[:-1]) + ",)"
            else:
                elements = split_top(inner)
                shown = [short_form(e) for e in elements[:3]]
                out += "(" + ", ".join(shown) + (", ...)" if len(elements) > 3 else ")")
            i = j + 1
            continue
        if c == "'" and not is_char_literal(s, i):
            m = LIFETIME.match(s, i)
            if m:
                i = m.end()
                if out.endswith(" + "):
                    out = out[:-3]
                elif s.startswith(" ", i):
                    i += 1
                continue
        out += c
        i += 1
    return out


def nm_symbols(path, dynamic=False):
    args = ["nm", "-D", "--defined-only"] if dynamic else ["nm"]
    r = subprocess.run(args + [path], capture_output=True, text=True)
    names = set()
    for line in r.stdout.splitlines():
        fields = line.split()
        if fields and fields[-1].startswith("_R"):
            names.add(fields[-1])
    return names


def crate_symbols(work):
    names = set()
    for name, source in CRATES.items():
        src = os.path.join(work, name + ".rs")
        with open(src, "w", encoding="utf-8") as f:
            f.write(source)
        for crate_type in ("rlib", "staticlib", "cdylib"):
            out = os.path.join(work, "%s.%s" % (name, crate_type))
            cmd = ["rustc", "--edition", "2021", "-C", "symbol-mangling-version=v0",
                   "-C", "embed-bitcode=no", "-C", "opt-level=0", "--crate-type", crate_type,
                   "--crate-name", name, "-o", out, src]
            r = subprocess.run(cmd, capture_output=True, text=True)
            if r.returncode != 0:
                sys.stderr.write(r.stderr)
                raise SystemExit("rustc failed on " + name)
            names |= nm_symbols(out)
    return names


def toolchain_symbols():
    sysroot = subprocess.run(["rustc", "--print", "sysroot"], capture_output=True,
                             text=True).stdout.strip()
    names = set()
    for root, _, files in os.walk(sysroot):
        for f in files:
            if f.endswith(".so"):
                names |= nm_symbols(os.path.join(root, f), dynamic=True)
    return names


def limit_memory():
    # Damaged symbols can make c++filt expand back-references without end
    # (one took 22 GB); it must fail instead of taking the machine down.
    import resource
    resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))


def cxxfilt(symbols, timeout=5):
    """c++filt's text for each symbol, or None where c++filt dies on it.

    c++filt runs line-buffered, so when it fails the lines it completed tell
    which symbol killed it; that one is marked and the rest go on."""
    results = []
    while len(results) < len(symbols):
        batch = symbols[len(results):len(results) + 2000]
        data = ("\n".join(batch) + "\n").encode("utf-8", "surrogateescape")
        try:
            r = subprocess.run(["stdbuf", "-oL", "c++filt"], input=data, capture_output=True,
                               timeout=timeout, preexec_fn=limit_memory)
            output, complete = r.stdout, r.returncode == 0
        except subprocess.TimeoutExpired as e:
            output, complete = e.stdout or b"", False
        lines = output.decode("utf-8", "surrogateescape").split("\n")[:-1]
        results += lines[:len(batch)]
        if not complete and len(lines) < len(batch):
            results.append(None)
    return results


def main():
    args = sys.argv[1:]
    if not args:
        raise SystemExit(__doc__)
    out_path = args[0]
    sample = None
    seed = 2025
    if "--sample" in args:
        sample = int(args[args.index("--sample") + 1])
    if "--seed" in args:
        seed = int(args[args.index("--seed") + 1])
    if "--symbols" in args:
        # Symbols from a file (one per line) instead of from rustc.
        if shutil.which("c++filt") is None:
            sys.stderr.write("c++filt missing\n")
            sys.exit(77)
        with open(args[args.index("--symbols") + 1], encoding="utf-8",
                  errors="surrogateescape") as f:
            symbols = [line.rstrip("\n") for line in f]
        write_corpus(out_path, symbols, cxxfilt(symbols))
        return
    if shutil.which("rustc") is None or shutil.which("c++filt") is None:
        sys.stderr.write("rustc or c++filt missing\n")
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="zelk_rust_corpus_")
    try:
        crates = sorted(crate_symbols(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    toolchain = sorted(toolchain_symbols() - set(crates))
    if sample is not None and sample < len(toolchain):
        toolchain = sorted(random.Random(seed).sample(toolchain, sample))
    demangled = cxxfilt(crates)
    if sample is not None:
        # The crates' own items, and a sample of the library code they pull in.
        own = [k for k, text in enumerate(demangled)
               if any(name + "[" in text for name in CRATES)]
        rest = [k for k in range(len(crates)) if k not in set(own)]
        keep = sorted(own + random.Random(seed).sample(rest, min(sample, len(rest))))
        crates = [crates[k] for k in keep]
        demangled = [demangled[k] for k in keep]
    symbols = crates + toolchain
    demangled += cxxfilt(toolchain)
    write_corpus(out_path, symbols, demangled)


def write_corpus(out_path, symbols, demangled):
    with open(out_path, "w", encoding="utf-8", errors="surrogateescape") as out:
        for symbol, text in zip(symbols, demangled):
            try:
                short = "?" if text is None else "-" if text == symbol else short_form(text)
            except ValueError:  # c++filt printed unbalanced brackets
                short = "?"
            out.write("%s\t%s\t%s\n" % (symbol, "(c++filt failed)" if text is None else text,
                                          short))


if __name__ == "__main__":
    main()
