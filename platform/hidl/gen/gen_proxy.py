"""BpHw<Name>.h and BpHw<Name>.cpp: the binder proxy, with one exported marshalling function
per own method (the proxies of extending interfaces call it for inherited methods)."""

import hal_wire as wire
from gen_common import (BASE, BASE_OPS_WITH_CB, HW, RET, base_op_decls, cb_type,
                        chain_method_decls, code_name, header, include_of, includes_of, indent,
                        method_params, ns_close, ns_open, null_cb_check, referenced_interfaces,
                        ret_type, USING_EMBEDDED)


def proxy_static_decl(iface, m, qualified=False):
    s = iface.short
    name = ('BpHw%s::_hidl_%s' % (s, m.name)) if qualified else ('_hidl_%s' % m.name)
    ps = ['%s::IInterface* _hidl_this' % HW, '%s::HidlInstrumentor* _hidl_this_instrumentor' % HW]
    ps += [a.type.arg_decl(a.name) for a in m.args]
    if m.has_callback:
        ps.append('%s::%s _hidl_cb' % (iface.cpp(), cb_type(m)))
    return '%s %s(%s)' % (ret_type(m), name, ', '.join(ps))


def gen_proxy_header(iface, ctx):
    pkg = iface.package
    s = iface.short
    lines = [header('The binder proxy of %s.' % iface.descriptor), '#pragma once', '',
             '#include <android/hidl/base/1.0/BpHwBase.h>', '#include <hidl/HidlBinderSupport.h>',
             '#include <hwbinder/IInterface.h>', '#include %s' % include_of(iface, 'IHw'),
             '#include <vendor_export.h>', '', ns_open(pkg), '',
             'struct VENDOR_EXPORT BpHw%s : public %s::BpInterface<%s>, public %s::HidlInstrumentor {'
             % (s, HW, iface.name, HW),
             '    explicit BpHw%s(const ::android::sp<%s::IBinder>& _hidl_impl);' % (s, HW),
             '',
             '    typedef %s Pure;' % iface.name,
             '',
             '    bool isRemote() const override { return true; }',
             '',
             '    // Marshalling functions, also used by the proxies of interfaces that extend this one.']
    for m in iface.methods:
        lines.append('    static %s;' % proxy_static_decl(iface, m))
    lines.append('')
    lines.append('    // Methods of the chain.')
    lines += chain_method_decls(iface)
    lines.append('')
    lines += base_op_decls()
    lines += ['',
              'private:',
              '    %s::details::DeathRecipientList _hidl_mDeathRecipients;' % HW,
              '};', '', ns_close(pkg), '']
    return '\n'.join(lines)


def gen_proxy_source(iface, ctx):
    pkg = iface.package
    s = iface.short
    lines = [header('The binder proxy of %s.' % iface.descriptor),
             '#include %s' % include_of(iface, 'BpHw'), '',
             '#include <cutils/trace.h>', '#include <hidl/HidlBinderSupport.h>',
             '#include <hidl/Status.h>']
    lines += includes_of(iface.chain()[1:], ['BpHw'])
    lines += includes_of(referenced_interfaces(iface), ['BpHw', 'BnHw'])
    lines += ['', ns_open(pkg), ''] + USING_EMBEDDED + [
              'BpHw%s::BpHw%s(const ::android::sp<%s::IBinder>& _hidl_impl)' % (s, s, HW),
              '    : %s::BpInterface<%s>(_hidl_impl),' % (HW, iface.name),
              '      %s::HidlInstrumentor("%s", "%s") {}' % (HW, pkg.fq, iface.name), '']
    for m in iface.methods:
        lines += proxy_function(iface, m)
    # Methods of the chain.
    for _code, owner, m in iface.all_methods():
        args = ['this', 'this'] + [a.name for a in m.args] + (['_hidl_cb'] if m.has_callback else [])
        lines += ['%s BpHw%s::%s(%s) {' % (ret_type(m), s, m.name, method_params(m)),
                  '    %s _hidl_out = %s::_hidl_%s(%s);' % (ret_type(m), owner.cpp_class('BpHw'),
                                                          m.name, ', '.join(args)),
                  '    return _hidl_out;', '}', '']
    # Base operations.
    bp = BASE + '::BpHwBase'
    for name, _cbt, _arg in BASE_OPS_WITH_CB:
        lines += ['%s<void> BpHw%s::%s(%s _hidl_cb) {' % (RET, s, name, name + '_cb'),
                  '    return %s::_hidl_%s(this, this, _hidl_cb);' % (bp, name), '}', '']
    lines += [
        '%s<void> BpHw%s::debug(const %s::hidl_handle& fd,' % (RET, s, HW),
        '                         const %s::hidl_vec<%s::hidl_string>& options) {' % (HW, HW),
        '    return %s::_hidl_debug(this, this, fd, options);' % bp, '}', '']
    for name in ('setHALInstrumentation', 'ping', 'notifySyspropsChanged'):
        lines += ['%s<void> BpHw%s::%s() {' % (RET, s, name),
                  '    return %s::_hidl_%s(this, this);' % (bp, name), '}', '']
    lines += [
        '%s<bool> BpHw%s::linkToDeath(const ::android::sp<%s::hidl_death_recipient>& recipient,'
        % (RET, s, HW),
        '                                uint64_t cookie) {',
        '    return _hidl_mDeathRecipients.link(remote(), recipient, cookie, this);', '}', '',
        '%s<bool> BpHw%s::unlinkToDeath(const ::android::sp<%s::hidl_death_recipient>& recipient) {'
        % (RET, s, HW),
        '    return _hidl_mDeathRecipients.unlink(remote(), recipient);', '}', '',
        ns_close(pkg), '']
    return '\n'.join(lines)


def proxy_function(iface, m):
    s = iface.short
    trace = 'HIDL::%s::%s::client' % (iface.name, m.name)
    out = ['%s {' % proxy_static_decl(iface, m, qualified=True), '    (void)_hidl_this_instrumentor;']
    if m.has_callback:
        out += null_cb_check('    ')
    write_lines = []
    for a in m.args:
        write_lines += wire.write(a.type, a.name, '&_hidl_data', a.name, check=True)
    direct = m.direct
    if direct:
        out.append('    %s _hidl_out_%s{};' % (direct.type.cpp(), direct.name))
    if m.oneway:
        out += ['    %s::Status _hidl_status = %s::details::callRemoteOneway(' % (HW, HW),
                '        _hidl_this, "%s", %s::descriptor, %s,' % (trace, iface.name, code_name(iface, m))]
    else:
        out += ['    %s::Status _hidl_status = %s::details::callRemote(' % (HW, HW),
                '        _hidl_this, "%s", %s::descriptor, %s,' % (trace, iface.name, code_name(iface, m))]
    out += ['        [&](%s::Parcel& _hidl_data) -> ::android::status_t {' % HW,
            '            ::android::status_t _hidl_err = ::android::OK;',
            '            (void)_hidl_data;']
    out.append(indent(write_lines, 12)) if write_lines else None
    out.append('            return _hidl_err;')
    if m.oneway:
        out.append('        });')
    else:
        out += ['        },',
                '        [&](const %s::Parcel& _hidl_reply) -> ::android::status_t {' % HW,
                '            ::android::status_t _hidl_err = ::android::OK;',
                '            (void)_hidl_reply;']
        read_lines, values = [], []
        for r in m.results:
            if direct:
                target = '_hidl_out_%s' % r.name
                decls, rl, _val = wire.read(r.type, target, '_hidl_reply')
                read_lines += rl  # declared outside
            else:
                decls, rl, val = wire.read(r.type, '_hidl_out_%s' % r.name, '_hidl_reply')
                read_lines += decls + rl
                values.append(val)
        if m.has_callback:
            read_lines.append('_hidl_cb(%s);' % ', '.join(values))
        if read_lines:
            out.append(indent(read_lines, 12))
        out += ['            return _hidl_err;', '        });']
    if direct:
        out += ['    if (!_hidl_status.isOk()) {', '        return _hidl_status;', '    }',
                '    return %s(_hidl_out_%s);' % (ret_type(m), direct.name)]
    else:
        out.append('    return _hidl_status;')
    out += ['}', '']
    return [l for l in out if l is not None]

