"""IHw<Name>.h: the transaction codes of an interface's chain and the parcel functions of
its nested structures."""

from gen_common import code_name, header, include_of, ns_close, ns_open, referenced_type_packages
from gen_types import emit_parcel_decls


def gen_hw_header(iface, ctx):
    pkg = iface.package
    lines = [header('Transaction codes and parcel functions of %s.' % iface.descriptor),
             '#pragma once', '', '#include <cstdint>', '',
             '#include <hidl/HidlBinderSupport.h>', '#include <hwbinder/Parcel.h>',
             '#include %s' % include_of(iface, ''), '#include <vendor_export.h>', '']
    for p in referenced_type_packages(iface):
        lines.append('#include <%s/hwtypes.h>' % p.include_dir())
    lines += ['', ns_open(pkg), '']
    lines.append('// Transaction codes: the methods of the chain numbered from 1, root-most parent first.')
    lines.append('enum %sTransaction : uint32_t {' % iface.short)
    for code, owner, m in iface.all_methods():
        lines.append('    %s = %d,  // %s' % (code_name(iface, m), code, owner.name))
    lines.append('};')
    lines.append('')
    lines += emit_parcel_decls(iface.types_order)
    lines += [ns_close(pkg), '']
    return '\n'.join(lines)
