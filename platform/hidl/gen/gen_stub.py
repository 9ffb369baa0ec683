"""BnHw<Name>.h and BnHw<Name>.cpp: the binder stub, its dispatch of the chain's codes and
one exported stub function per own method (the stubs of extending interfaces call it for
inherited codes)."""

import hal_wire as wire
from gen_common import (BASE, HW, RET, USING_EMBEDDED, header, include_of, includes_of, indent,
                        ns_close, ns_open, referenced_interfaces)


def gen_stub_header(iface, ctx):
    pkg = iface.package
    s = iface.short
    lines = [header('The binder stub of %s.' % iface.descriptor), '#pragma once', '',
             '#include <android/hidl/base/1.0/BnHwBase.h>', '#include %s' % include_of(iface, 'IHw'),
             '#include <vendor_export.h>', '', ns_open(pkg), '',
             'struct VENDOR_EXPORT BnHw%s : public %s::BnHwBase {' % (s, BASE),
             '    explicit BnHw%s(const ::android::sp<%s>& _hidl_impl);' % (s, iface.name),
             '    ~BnHw%s() override;' % s,
             '',
             '    ::android::status_t onTransact(uint32_t _hidl_code, const %s::Parcel& _hidl_data,' % HW,
             '                                   %s::Parcel* _hidl_reply, uint32_t _hidl_flags = 0,' % HW,
             '                                   TransactCallback _hidl_cb = nullptr) override;',
             '',
             '    typedef %s Pure;' % iface.name,
             '',
             '    ::android::sp<%s> getImpl() { return _hidl_mImpl; }' % iface.name,
             '',
             '    // Marshalling functions, also used by the stubs of interfaces that extend this one.']
    for m in iface.methods:
        lines += ['    static ::android::status_t _hidl_%s(%s::BnHwBase* _hidl_this,' % (m.name, BASE),
                  '                                       const %s::Parcel& _hidl_data,' % HW,
                  '                                       %s::Parcel* _hidl_reply,' % HW,
                  '                                       TransactCallback _hidl_cb);']
    lines += ['',
              '    %s<void> ping() override;' % RET,
              '    %s<void> getDebugInfo(%s::IBase::getDebugInfo_cb _hidl_cb) override;' % (RET, BASE),
              '',
              'private:',
              '    ::android::sp<%s> _hidl_mImpl;' % iface.name,
              '};', '', ns_close(pkg), '']
    return '\n'.join(lines)


def gen_stub_source(iface, ctx):
    pkg = iface.package
    s = iface.short
    lines = [header('The binder stub of %s.' % iface.descriptor),
             '#define LOG_TAG "%s::%s"' % (pkg.fq, s), '',
             '#include %s' % include_of(iface, 'BnHw'), '',
             '#include <sched.h>', '',
             '#include <cutils/trace.h>', '#include <hidl/HidlBinderSupport.h>',
             '#include <hidl/HidlTransportSupport.h>', '#include <hidl/Static.h>',
             '#include <hidl/Status.h>', '#include <log/log.h>']
    lines += includes_of(iface.chain()[1:], ['BnHw'])
    lines += includes_of(referenced_interfaces(iface), ['BpHw', 'BnHw'])
    lines += ['', ns_open(pkg), ''] + USING_EMBEDDED + [
              'BnHw%s::BnHw%s(const ::android::sp<%s>& _hidl_impl)' % (s, s, iface.name),
              '    : %s::BnHwBase(_hidl_impl, "%s", "%s") {' % (BASE, pkg.fq, iface.name),
              '    _hidl_mImpl = _hidl_impl;',
              '    auto prio = %s::details::gServicePrioMap->get(_hidl_impl.get(), {SCHED_NORMAL, 0});' % HW,
              '    setMinSchedulerPolicy(prio.sched_policy, prio.prio);',
              '    setRequestingSid(%s::details::gServiceSidMap->get(_hidl_impl.get(), false));' % HW,
              '}', '',
              'BnHw%s::~BnHw%s() {' % (s, s),
              '    // Only while the entry still names this stub.',
              '    %s::details::gBnMap->eraseIfEqual(_hidl_mImpl.get(), this);' % HW,
              '}', '']
    for m in iface.methods:
        lines += stub_function(iface, m)
    lines += [
        '%s<void> BnHw%s::ping() {' % (RET, s),
        '    return %s::Void();' % HW,
        '}', '',
        '%s<void> BnHw%s::getDebugInfo(%s::IBase::getDebugInfo_cb _hidl_cb) {' % (RET, s, BASE),
        '    %s::DebugInfo info = {};' % BASE,
        '    info.pid = %s::getPidIfSharable();' % HW,
        '    info.ptr = %s::debuggable() ? reinterpret_cast<uint64_t>(this) : 0;' % HW,
        '    info.arch = %s::DebugInfo::Architecture::IS_64BIT;' % BASE,
        '    _hidl_cb(info);',
        '    return %s::Void();' % HW,
        '}', '',
        '::android::status_t BnHw%s::onTransact(uint32_t _hidl_code, const %s::Parcel& _hidl_data,'
        % (s, HW),
        '                                   %s::Parcel* _hidl_reply, uint32_t _hidl_flags,' % HW,
        '                                   TransactCallback _hidl_cb) {',
        '    ::android::status_t _hidl_err = ::android::OK;',
    ]
    if iface.all_methods():  # an interface without methods has nothing to refuse
        lines.append('    const bool _hidl_is_oneway = (_hidl_flags & %s::IBinder::FLAG_ONEWAY) != 0;'
                     % HW)
    lines += [
        '    switch (_hidl_code) {',
    ]
    for code, owner, m in iface.all_methods():
        lines += [
            '        case %d /* %s */: {' % (code, m.name),
            '            if (_hidl_is_oneway != %s) {' % ('true' if m.oneway else 'false'),
            '                return ::android::UNKNOWN_ERROR;',
            '            }',
            '            _hidl_err = %s::_hidl_%s(this, _hidl_data, _hidl_reply, _hidl_cb);'
            % (owner.cpp_class('BnHw'), m.name),
            '            break;',
            '        }',
        ]
    lines += [
        '        default: {',
        '            return %s::BnHwBase::onTransact(_hidl_code, _hidl_data, _hidl_reply, _hidl_flags,'
        % BASE,
        '                                            _hidl_cb);',
        '        }',
        '    }',
        '    if (_hidl_err == ::android::UNEXPECTED_NULL) {',
        '        _hidl_err = %s::writeToParcel(' % HW,
        '            %s::Status::fromExceptionCode(%s::Status::EX_NULL_POINTER), _hidl_reply);'
        % (HW, HW),
        '    }',
        '    return _hidl_err;',
        '}', '', ns_close(pkg), '']
    return '\n'.join(lines)


def stub_function(iface, m):
    s = iface.short
    trace = 'HIDL::%s::%s::server' % (iface.name, m.name)
    out = ['::android::status_t BnHw%s::_hidl_%s(%s::BnHwBase* _hidl_this,' % (s, m.name, BASE),
           '                                   const %s::Parcel& _hidl_data,' % HW,
           '                                   %s::Parcel* _hidl_reply,' % HW,
           '                                   TransactCallback _hidl_cb) {',
           '    (void)_hidl_reply;',
           '    (void)_hidl_cb;',
           '    ::android::status_t _hidl_err = ::android::OK;',
           '    if (!_hidl_data.enforceInterface(BnHw%s::Pure::descriptor)) {' % s,
           '        _hidl_err = ::android::BAD_TYPE;',
           '        return _hidl_err;',
           '    }',
           '']
    values = []
    body = []
    for a in m.args:
        decls, rl, val = wire.read(a.type, a.name, '_hidl_data')
        body += decls + rl
        values.append(val)
    if body:
        out.append(indent(body, 4))
        out.append('')
    out += ['    atrace_begin(ATRACE_TAG_HAL, "%s");' % trace,
            '    ::android::sp<%s> _hidl_impl = static_cast<%s*>(_hidl_this->getImpl().get());'
            % (iface.cpp(), iface.cpp())]
    direct = m.direct
    if m.oneway or not m.results:
        out += ['    %s<void> _hidl_ret = _hidl_impl->%s(%s);' % (RET, m.name, ', '.join(values)),
                '    atrace_end(ATRACE_TAG_HAL);',
                '    _hidl_ret.assertOk();']
        if not m.oneway:
            out += ['    // The transport sends the reply.',
                    '    %s::writeToParcel(%s::Status::ok(), _hidl_reply);' % (HW, HW)]
        out += ['    return ::android::OK;', '}', '']
        return out
    if direct:
        out += ['    %s<%s> _hidl_ret = _hidl_impl->%s(%s);' % (RET, direct.type.cpp(), m.name,
                                                             ', '.join(values)),
                '    _hidl_ret.assertOk();',
                '    %s _hidl_out_%s = _hidl_ret;' % (direct.type.cpp(), direct.name),
                '    %s::writeToParcel(%s::Status::ok(), _hidl_reply);' % (HW, HW)]
        out.append(indent(wire.write(direct.type, '_hidl_out_%s' % direct.name, '_hidl_reply',
                                     'out_' + direct.name, check=False), 4))
        out += ['    atrace_end(ATRACE_TAG_HAL);',
                '    if (_hidl_cb != nullptr) _hidl_cb(*_hidl_reply);',
                '    return _hidl_err;', '}', '']
        return out
    params = ', '.join('const auto& _hidl_out_%s' % r.name for r in m.results)
    writes = []
    for r in m.results:
        writes += wire.write(r.type, '_hidl_out_%s' % r.name, '_hidl_reply', 'out_' + r.name,
                             check=False)
    out += ['    bool _hidl_callbackCalled = false;',
            '    %s<void> _hidl_ret = _hidl_impl->%s(%s[&](%s) {'
            % (RET, m.name, ', '.join(values) + (', ' if values else ''), params),
            '        if (_hidl_callbackCalled) {',
            '            LOG_ALWAYS_FATAL("%s: _hidl_cb called a second time, but must be called once.");'
            % m.name,
            '        }',
            '        _hidl_callbackCalled = true;',
            '        %s::writeToParcel(%s::Status::ok(), _hidl_reply);' % (HW, HW),
            '        // Each write\'s status is kept; the last one counts.',
            indent(writes, 8),
            '        atrace_end(ATRACE_TAG_HAL);',
            '        if (_hidl_cb != nullptr) _hidl_cb(*_hidl_reply);',
            '    });',
            '    _hidl_ret.assertOk();',
            '    if (!_hidl_callbackCalled) {',
            '        LOG_ALWAYS_FATAL("%s: _hidl_cb not called, but must be called once.");' % m.name,
            '    }',
            '    return _hidl_err;', '}', '']
    return out

