#!/usr/bin/env python3
"""Generates the C++ binding of a HIDL interface package.

    hidlgen.py -o OUTDIR -r PREFIX=DIR [-r ...] [--zero-hash INAME] [--list] PACKAGE@VERSION

For each interface I<Name> of the package it writes, under OUTDIR/<package path>/<version>/:
  I<Name>.h      the interface class           I<Name>.cpp    its statics, lookup, registration
  BpHw<Name>.h   the binder proxy               BpHw<Name>.cpp
  BnHw<Name>.h   the binder stub                BnHw<Name>.cpp
  Bs<Name>.h     the passthrough wrapper        Bs<Name>.cpp
  IHw<Name>.h    transaction codes and the parcel functions of the interface's structures
                                                <Name>Types.cpp (those functions)
and for types.hal: types.h, hwtypes.h, types.cpp. --list prints the files instead.

One module writes each kind of file: gen_interface, gen_codes, gen_proxy, gen_stub,
gen_passthrough and gen_types, on what gen_common shares; hal_parser reads the definitions
into the types of hal_model, and hal_wire writes the parcel calls of one value.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from hal_model import HalError  # noqa: E402
from hal_parser import Loader  # noqa: E402
from gen_codes import gen_hw_header  # noqa: E402
from gen_interface import gen_interface_header, gen_interface_source  # noqa: E402
from gen_passthrough import gen_passthrough_header, gen_passthrough_source  # noqa: E402
from gen_proxy import gen_proxy_header, gen_proxy_source  # noqa: E402
from gen_stub import gen_stub_header, gen_stub_source  # noqa: E402
from gen_types import (gen_hwtypes_header, gen_iface_types_source, gen_types_header,  # noqa: E402
                       gen_types_source)

# The files of each interface, in the order they are listed: name from the interface, writer.
INTERFACE_FILES = (
    (lambda i: '%s.h' % i.name, gen_interface_header),
    (lambda i: 'IHw%s.h' % i.short, gen_hw_header),
    (lambda i: 'BpHw%s.h' % i.short, gen_proxy_header),
    (lambda i: 'BnHw%s.h' % i.short, gen_stub_header),
    (lambda i: 'Bs%s.h' % i.short, gen_passthrough_header),
    (lambda i: '%s.cpp' % i.name, gen_interface_source),
    (lambda i: 'BpHw%s.cpp' % i.short, gen_proxy_source),
    (lambda i: 'BnHw%s.cpp' % i.short, gen_stub_source),
    (lambda i: 'Bs%s.cpp' % i.short, gen_passthrough_source),
    (lambda i: '%sTypes.cpp' % i.short, gen_iface_types_source),
)

# The files of a package's types.hal.
TYPES_FILES = (('types.h', gen_types_header), ('hwtypes.h', gen_hwtypes_header),
               ('types.cpp', gen_types_source))


def outputs(pkg):
    """(file name, writer, what it is written from) for every file of the package."""
    out = []
    for name in sorted(pkg.interfaces):
        iface = pkg.interfaces[name]
        out += [(file_name(iface), gen, iface) for file_name, gen in INTERFACE_FILES]
    if pkg.has_types_file:
        out += [(file_name, gen, pkg) for file_name, gen in TYPES_FILES]
    return out


class Context:
    def __init__(self, zero_hash):
        self._zero = set(zero_hash or [])

    def zero_hash(self, iface):
        return iface.name in self._zero


def write_file(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as fh:
        fh.write(text)


def main():
    ap = argparse.ArgumentParser(description='HIDL binding generator')
    ap.add_argument('-o', '--out', required=False, default='.')
    ap.add_argument('-r', '--root', action='append', default=[],
                    help='PREFIX=DIR: packages named PREFIX.* live under DIR')
    ap.add_argument('--zero-hash', action='append', help='interfaces whose own digest is 32 zeros')
    ap.add_argument('--list', action='store_true', help='print the generated file names')
    ap.add_argument('package')
    opts = ap.parse_args()
    roots = []
    for r in opts.root:
        prefix, _, directory = r.partition('=')
        roots.append((prefix, directory))
    try:
        loader = Loader(roots)
        pkg = loader.package(opts.package)
        ctx = Context(opts.zero_hash)
        out_dir = os.path.join(opts.out, pkg.include_dir())
        files = outputs(pkg)
        if opts.list:
            print(';'.join(os.path.join(out_dir, name) for name, _gen, _source in files))
            return 0
        for name, gen, source in files:
            write_file(os.path.join(out_dir, name), gen(source, ctx))
    except HalError as e:
        print('hidlgen: %s' % e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
