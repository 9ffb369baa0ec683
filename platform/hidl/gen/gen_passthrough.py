"""Bs<Name>.h and Bs<Name>.cpp: the passthrough wrapper, which forwards to an implementation
in the same process under its own trace sections, wraps local interface arguments and
results, and runs one-way calls on its task queue."""

from gen_common import (BASE_OPS_WITH_CB, HW, RET, base_op_decls, cannot_wrap_status,
                        chain_method_decls, header, include_of, includes_of, indent,
                        method_params, ns_close, ns_open, null_cb_check, referenced_interfaces,
                        ret_type)


def gen_passthrough_header(iface, ctx):
    pkg = iface.package
    s = iface.short
    lines = [header('The passthrough wrapper of %s.' % iface.descriptor), '#pragma once', '',
             '#include <functional>', '',
             '#include <hidl/HidlInternal.h>', '#include <hidl/TaskRunner.h>',
             '#include %s' % include_of(iface, ''), '#include <vendor_export.h>', '', ns_open(pkg), '',
             'struct VENDOR_EXPORT Bs%s : %s, %s::HidlInstrumentor {' % (s, iface.name, HW),
             '    explicit Bs%s(const ::android::sp<%s> impl);' % (s, iface.name),
             '',
             '    typedef %s Pure;' % iface.name,
             '',
             '    // Queues a one-way call; fails when 3000 calls are already waiting.',
             '    %s<void> addOnewayTask(std::function<void(void)>);' % RET,
             '']
    lines += chain_method_decls(iface)
    lines.append('')
    lines += base_op_decls()
    lines += ['',
              'private:',
              '    const ::android::sp<%s> mImpl;' % iface.name,
              '    %s::details::TaskRunner mOnewayQueue;' % HW,
              '};', '', ns_close(pkg), '']
    return '\n'.join(lines)


def iface_type_fields(fields):
    return [f for f in fields if f.type.resolved().wire == 'interface']


def gen_passthrough_source(iface, ctx):
    pkg = iface.package
    s = iface.short
    lines = [header('The passthrough wrapper of %s.' % iface.descriptor),
             '#include %s' % include_of(iface, 'Bs'), '',
             '#include <cutils/trace.h>', '#include <hidl/HidlPassthroughSupport.h>',
             '#include <hidl/Status.h>'] + includes_of(referenced_interfaces(iface), ['']) + [
             '', ns_open(pkg), '',
             'Bs%s::Bs%s(const ::android::sp<%s> impl)' % (s, s, iface.name),
             '    : %s::HidlInstrumentor("%s", "%s"), mImpl(impl) {' % (HW, pkg.fq, iface.name),
             '    mOnewayQueue.start(3000 /* the queue limit of one-way calls */);',
             '}', '',
             '%s<void> Bs%s::addOnewayTask(std::function<void(void)> fun) {' % (RET, s),
             '    if (!mOnewayQueue.push(fun)) {',
             '        return %s::Status::fromExceptionCode(' % HW,
             '            %s::Status::EX_TRANSACTION_FAILED,' % HW,
             '            "Passthrough oneway function queue exceeds maximum size.");',
             '    }',
             '    return %s::Status();' % HW,
             '}', '']
    for _code, _owner, m in iface.all_methods():
        lines += passthrough_function(iface, m)
    lines += passthrough_base_ops(iface)
    lines += [ns_close(pkg), '']
    return '\n'.join(lines)


def wrap_args(m, pad):
    out = []
    for a in iface_type_fields(m.args):
        t = a.type.cpp()
        out += [pad + '%s _hidl_wrapped_%s;' % (t, a.name),
                pad + 'if (%s != nullptr && !%s->isRemote()) {' % (a.name, a.name),
                pad + '    _hidl_wrapped_%s = %s::wrapPassthrough(%s);' % (a.name, HW, a.name),
                pad + '    if (_hidl_wrapped_%s == nullptr) {' % a.name,
                pad + '        atrace_end(ATRACE_TAG_HAL);'] + cannot_wrap_status(pad + '        ', 'return') + [
                pad + '    }',
                pad + '} else {',
                pad + '    _hidl_wrapped_%s = %s;' % (a.name, a.name),
                pad + '}']
    return out


def passthrough_function(iface, m):
    s = iface.short
    trace = 'HIDL::%s::%s::passthrough' % (iface.name, m.name)
    wrapped = {a.name for a in iface_type_fields(m.args)}
    call_args = [('_hidl_wrapped_' + a.name) if a.name in wrapped else a.name for a in m.args]
    out = ['%s Bs%s::%s(%s) {' % (ret_type(m), s, m.name, method_params(m))]
    if m.has_callback:
        out += null_cb_check('    ')
    out.append('    atrace_begin(ATRACE_TAG_HAL, "%s");' % trace)
    out += wrap_args(m, '    ')
    if m.oneway:
        captures = ', '.join(['mImpl = this->mImpl'] + ['%s' % c for c in call_args])
        out += ['    return addOnewayTask([%s] {' % captures,
                '        mImpl->%s(%s);' % (m.name, ', '.join(call_args)),
                '        atrace_end(ATRACE_TAG_HAL);',
                '    });', '}', '']
        return out
    direct = m.direct
    if direct:
        out += ['    auto _hidl_return = mImpl->%s(%s);' % (m.name, ', '.join(call_args)),
                '    %s _hidl_out_%s = _hidl_return;' % (direct.type.cpp(), direct.name),
                '    atrace_end(ATRACE_TAG_HAL);']
        if direct.type.resolved().wire == 'interface':
            out += ['    if (_hidl_out_%s != nullptr && !_hidl_out_%s->isRemote()) {' % (direct.name, direct.name),
                    '        auto _hidl_wrapped = %s::wrapPassthrough(_hidl_out_%s);' % (HW, direct.name),
                    '        if (_hidl_wrapped == nullptr) {'] + cannot_wrap_status('            ', 'return') + [
                    '        }',
                    '        _hidl_out_%s = _hidl_wrapped;' % direct.name,
                    '    }']
        out += ['    return _hidl_out_%s;' % direct.name, '}', '']
        return out
    if not m.has_callback:
        return out + forward_and_return(m.name, ', '.join(call_args))
    params = ', '.join('const auto& _hidl_out_%s' % r.name for r in m.results)
    fwd = []
    forwarded = []
    for r in m.results:
        if r.type.resolved().wire == 'interface':
            fwd += ['%s _hidl_wrapped_%s = _hidl_out_%s;' % (r.type.cpp(), r.name, r.name),
                    'if (_hidl_out_%s != nullptr && !_hidl_out_%s->isRemote()) {' % (r.name, r.name),
                    '    _hidl_wrapped_%s = %s::wrapPassthrough(_hidl_out_%s);' % (r.name, HW, r.name),
                    '    if (_hidl_wrapped_%s == nullptr) {' % r.name] + cannot_wrap_status(
                        '        ', '_hidl_error =') + [
                    '    }',
                    '}']
            forwarded.append('_hidl_wrapped_%s' % r.name)
        else:
            forwarded.append('_hidl_out_%s' % r.name)
    cargs = ', '.join(call_args + ['[&](%s) {' % params])
    out += ['    %s<void> _hidl_error = %s::Void();' % (RET, HW),
            '    auto _hidl_return = mImpl->%s(%s' % (m.name, cargs),
            '        atrace_end(ATRACE_TAG_HAL);']
    if fwd:
        out.append(indent(fwd, 8))
    out += ['        _hidl_cb(%s);' % ', '.join(forwarded),
            '    });',
            '    if (!_hidl_error.isOk()) {',
            '        _hidl_return.isOk();',
            '        return _hidl_error;',
            '    }',
            '    return _hidl_return;', '}', '']
    return out


def forward_and_return(name, args):
    """Calls the implementation, closes the trace section and returns its Return."""
    return ['    auto _hidl_return = mImpl->%s(%s);' % (name, args),
            '    atrace_end(ATRACE_TAG_HAL);',
            '    return _hidl_return;', '}', '']


def passthrough_base_ops(iface):
    s = iface.short
    out = []

    def trace(name):
        return '    atrace_begin(ATRACE_TAG_HAL, "HIDL::%s::%s::passthrough");' % (iface.name, name)

    for name, cbt, arg in BASE_OPS_WITH_CB:
        out += ['%s<void> Bs%s::%s(%s _hidl_cb) {' % (RET, s, name, cbt)]
        out += null_cb_check('    ')
        out += [trace(name),
                '    return mImpl->%s([&](%s) {' % (name, arg),
                '        atrace_end(ATRACE_TAG_HAL);',
                '        _hidl_cb(%s);' % arg.split('& ')[1],
                '    });', '}', '']
    out += ['%s<void> Bs%s::debug(const %s::hidl_handle& fd,' % (RET, s, HW),
            '                       const %s::hidl_vec<%s::hidl_string>& options) {' % (HW, HW),
            trace('debug')] + forward_and_return('debug', 'fd, options')
    out += ['%s<void> Bs%s::setHALInstrumentation() {' % (RET, s),
            '    configureInstrumentation();',
            '    return %s::Void();' % HW, '}', '',
            '%s<void> Bs%s::ping() {' % (RET, s),
            trace('ping')] + forward_and_return('ping', '')
    out += ['%s<void> Bs%s::notifySyspropsChanged() {' % (RET, s),
            trace('notifySyspropsChanged'),
            '    return addOnewayTask([mImpl = this->mImpl] {',
            '        mImpl->notifySyspropsChanged();',
            '        atrace_end(ATRACE_TAG_HAL);',
            '    });', '}', '']
    recipient = 'const ::android::sp<%s::hidl_death_recipient>& recipient' % HW
    for name, params, args in (('linkToDeath', recipient + ', uint64_t cookie', 'recipient, cookie'),
                               ('unlinkToDeath', recipient, 'recipient')):
        out += ['%s<bool> Bs%s::%s(%s) {' % (RET, s, name, params),
                trace(name)] + forward_and_return(name, args)
    return out
