"""Type declarations and the parcel functions of structures: nested in I<Name>.h, the
interface's <Name>Types.cpp, and for types.hal the files types.h, hwtypes.h and types.cpp."""

from gen_common import HW, USING_EMBEDDED, header, include_of, ns_close, ns_open
from hal_model import EnumType, StructType, TypedefType

# The two parcel functions of a structure with embedded data: name, parcel parameter.
PARCEL_FUNCTIONS = (('readEmbeddedFromParcel', 'const %s::Parcel& parcel' % HW),
                    ('writeEmbeddedToParcel', '%s::Parcel* parcel' % HW))


def emit_type_decls(types, pad):
    out = []
    for t in types:
        if isinstance(t, EnumType):
            out.append('%senum class %s : %s {' % (pad, t.name, t.storage.cpp()))
            for name, value in t.values:
                out.append('%s    %s = %d,' % (pad, name, value))
            out.append('%s};' % pad)
            out.append('')
        elif isinstance(t, TypedefType):
            out.append('%stypedef %s %s;' % (pad, t.target.cpp(), t.name))
            out.append('')
        elif isinstance(t, StructType):
            out.append('%sstruct %s final {' % (pad, t.name))
            layout, _, _ = t.layout()
            for f, _offset in layout:
                _, align = f.type.resolved().size_align()
                out.append('%s    %s %s __attribute__((aligned(%d)));'
                           % (pad, f.type.cpp(), f.name, align))
            out.append('%s};' % pad)
            out.append('')
    return out


def emit_type_asserts(types):
    out = []
    for t in types:
        if not isinstance(t, StructType):
            continue
        layout, size, align = t.layout()
        cpp = t.cpp()
        for f, offset in layout:
            out.append('static_assert(offsetof(%s, %s) == %d, "wrong offset");' % (cpp, f.name, offset))
        out.append('static_assert(sizeof(%s) == %d, "wrong size");' % (cpp, size))
        out.append('static_assert(__alignof(%s) == %d, "wrong alignment");' % (cpp, align))
        out.append('')
    return out


def embedded_structs(types):
    return [t for t in types if isinstance(t, StructType) and t.needs_embedded]


def parcel_signature(t, fn, parcel_param, prefix, end):
    return [prefix + '::android::status_t %s(' % fn,
            '        const %s& obj, %s, size_t parentHandle,' % (t.cpp(), parcel_param),
            '        size_t parentOffset)' + end]


def emit_parcel_decls(types):
    out = []
    for t in embedded_structs(types):
        for fn, parcel_param in PARCEL_FUNCTIONS:
            out += parcel_signature(t, fn, parcel_param, 'VENDOR_EXPORT ', ';')
        out.append('')
    return out


def emit_parcel_defs(types):
    out = []
    for t in embedded_structs(types):
        layout, _, _ = t.layout()
        for fn, parcel_param in PARCEL_FUNCTIONS:
            out += parcel_signature(t, fn, parcel_param, '', ' {')
            out.append('    ::android::status_t _hidl_err = ::android::OK;')
            for f, _offset in layout:
                if not f.type.resolved().needs_embedded:
                    continue
                out += ['    _hidl_err = %s(obj.%s, parcel, parentHandle,' % (fn, f.name),
                        '            parentOffset + offsetof(%s, %s));' % (t.cpp(), f.name),
                        '    if (_hidl_err != ::android::OK) { return _hidl_err; }']
            out += ['    return _hidl_err;', '}', '']
    return out


def parcel_source(purpose, include, pkg, types):
    """A source file with the layout checks and parcel functions of types."""
    lines = [header(purpose), '#include %s' % include, '', '#include <cstddef>', '',
             '#include <hidl/HidlBinderSupport.h>', '', ns_open(pkg), ''] + USING_EMBEDDED
    lines += emit_type_asserts(types)
    lines += emit_parcel_defs(types)
    lines += [ns_close(pkg), '']
    return '\n'.join(lines)


def gen_iface_types_source(iface, ctx):
    return parcel_source('Parcel functions of the structures of %s.' % iface.descriptor,
                         include_of(iface, 'IHw'), iface.package, iface.types_order)


def gen_types_header(pkg, ctx):
    lines = [header('Types of %s.' % pkg.fq), '#pragma once', '',
             '#include <cstdint>', '', '#include <hidl/HidlSupport.h>', '', ns_open(pkg), '']
    lines += emit_type_decls(pkg.types_order, '')
    lines += [ns_close(pkg), '']
    return '\n'.join(lines)


def gen_hwtypes_header(pkg, ctx):
    lines = [header('Parcel functions of the types of %s.' % pkg.fq), '#pragma once', '',
             '#include <hwbinder/Parcel.h>', '#include <%s/types.h>' % pkg.include_dir(),
             '#include <vendor_export.h>', '', ns_open(pkg), '']
    lines += emit_parcel_decls(pkg.types_order)
    lines += [ns_close(pkg), '']
    return '\n'.join(lines)


def gen_types_source(pkg, ctx):
    return parcel_source('Parcel functions of the types of %s.' % pkg.fq,
                         '<%s/hwtypes.h>' % pkg.include_dir(), pkg, pkg.types_order)
