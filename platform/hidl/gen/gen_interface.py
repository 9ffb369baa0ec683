"""I<Name>.h and I<Name>.cpp: the interface class with its nested types, the base operations
that know the chain, casts, lookup, registration and the load-time entries of its stub and
passthrough constructors."""

from gen_common import (BASE, BASE_OPS_WITH_CB, HW, NOTIFICATION, RET, cb_params, cb_type,
                        digest_literal, header, include_of, method_params, ns_close, ns_open,
                        referenced_interfaces, referenced_type_packages, ret_type)
from gen_types import emit_type_decls

# The runtime's constructor maps: map name, class prefix, what the constructor makes.
CONSTRUCTOR_MAPS = (('Bn', 'BnHw', HW + '::IBinder'), ('Bs', 'Bs', BASE + '::IBase'))


def cast_sources(iface):
    """The types castFrom converts from: the interface itself, each parent, IBase."""
    return [iface.name] + [p.cpp() for p in iface.chain()[1:]] + [BASE + '::IBase']


def gen_interface_header(iface, ctx):
    pkg = iface.package
    parent = iface.parent
    parent_cpp = parent.cpp() if parent else BASE + '::IBase'
    inc = ['<android/hidl/base/1.0/IBase.h>', '<hidl/HidlSupport.h>', '<hidl/Status.h>',
           '<utils/RefBase.h>', '<vendor_export.h>', '<cstddef>', '<functional>', '<string>']
    if parent:
        inc.append(include_of(parent, ''))
    for p in referenced_type_packages(iface):
        inc.append('<%s/types.h>' % p.include_dir())
    if pkg.has_types_file:
        inc.append('<%s/types.h>' % pkg.include_dir())
    fwd = [i for i in referenced_interfaces(iface)
           if i is not parent and i not in iface.chain() and i.descriptor != NOTIFICATION]
    lines = [header('The interface class %s.' % iface.descriptor), '#pragma once', '']
    lines += ['#include %s' % i for i in sorted(set(inc))]
    lines.append('')
    lines.append('namespace android { namespace hidl { namespace manager { namespace V1_0 {')
    lines.append('struct IServiceNotification;')
    lines.append('}  // namespace V1_0\n}  // namespace manager\n}  // namespace hidl\n}  // namespace android')
    lines.append('')
    for f in fwd:
        lines.append('%s\nstruct %s;\n%s' % (ns_open(f.package), f.name, ns_close(f.package)))
        lines.append('')
    lines.append(ns_open(pkg))
    lines.append('')
    lines.append('struct VENDOR_EXPORT %s : public %s {' % (iface.name, parent_cpp))
    lines.append('    typedef %s Pure;' % iface.name)
    lines.append('')
    lines += emit_type_decls(iface.types_order, '    ')
    lines.append('    // "%s"' % iface.descriptor)
    lines.append('    static const char* descriptor;')
    lines.append('    // SHA-256 of this interface\'s definition text.')
    lines.append('    static const uint8_t kHashDigest[32];')
    lines.append('')
    lines.append('    bool isRemote() const override { return false; }')
    lines.append('')
    for name, cbt, _arg in BASE_OPS_WITH_CB[:3]:
        lines.append('    %s<void> %s(%s _hidl_cb) override;' % (RET, name, cbt))
    lines.append('')
    for m in iface.methods:
        if m.has_callback:
            lines.append('    using %s = std::function<void(%s)>;' % (cb_type(m), cb_params(m)))
        lines.append('    virtual %s %s(%s) = 0;' % (ret_type(m), m.name, method_params(m)))
        lines.append('')
    me = iface.name
    for source in cast_sources(iface):
        lines += ['    static %s<::android::sp<%s>> castFrom(const ::android::sp<%s>& parent,'
                  % (RET, me, source),
                  '                                              bool emitError = false);']
    lines += [
        '',
        '    // The registered service, or null: tryGetService asks once, getService waits a',
        '    // bounded time for it to appear.',
    ]
    for fn in ('tryGetService', 'getService'):
        lines += [
            '    static ::android::sp<%s> %s(const std::string& serviceName = "default",' % (me, fn),
            '                                      bool getStub = false);',
            '    static ::android::sp<%s> %s(const char serviceName[], bool getStub = false) {'
            % (me, fn),
            '        std::string str(serviceName ? serviceName : "");',
            '        return %s(str, getStub);' % fn,
            '    }',
            '    static ::android::sp<%s> %s(const %s::hidl_string& serviceName,' % (me, fn, HW),
            '                                      bool getStub = false) {',
            '        std::string str(serviceName.c_str());',
            '        return %s(str, getStub);' % fn,
            '    }',
            '    static ::android::sp<%s> %s(bool getStub) { return %s("default", getStub); }'
            % (me, fn, fn),
        ]
    lines += [
        '    // Registers this object under serviceName; 0 on success.',
        '    __attribute__((warn_unused_result)) ::android::status_t registerAsService(',
        '        const std::string& serviceName = "default");',
        '    static bool registerForNotifications(',
        '        const std::string& serviceName,',
        '        const ::android::sp<::android::hidl::manager::V1_0::IServiceNotification>& notification);',
        '};',
        '',
        ns_close(pkg),
        '',
    ]
    return '\n'.join(lines)


def gen_interface_source(iface, ctx):
    pkg = iface.package
    me = iface.name
    s = iface.short
    chain = iface.chain()
    chain_cpp = [c.cpp() for c in chain] + [BASE + '::IBase']
    lines = [header('The interface class %s: statics, defaults, lookup, registration.'
                    % iface.descriptor),
             '#define LOG_TAG "%s::%s"' % (pkg.fq, s), '',
             '#include %s' % include_of(iface, ''), '',
             '#include <cstring>', '',
             '#include <android/hidl/manager/1.0/IServiceManager.h>',
             '#include <android/hidl/manager/1.0/IServiceNotification.h>',
             '#include <hidl/HidlTransportSupport.h>', '#include <hidl/ServiceManagement.h>',
             '#include <hidl/Static.h>', '#include %s' % include_of(iface, 'BpHw'),
             '#include %s' % include_of(iface, 'BnHw'), '#include %s' % include_of(iface, 'Bs'), '']
    for p in chain[1:]:
        lines.append('#include %s' % include_of(p, 'BpHw'))
    lines += ['', ns_open(pkg), '']
    lines.append('const char* %s::descriptor = "%s";' % (me, iface.descriptor))
    lines.append('')
    lines.append('const uint8_t %s::kHashDigest[32] = {%s};'
                 % (me, digest_literal(iface.digest(ctx.zero_hash(iface)))))
    lines.append('')
    # Base operations with the chain.
    lines.append('%s<void> %s::interfaceChain(interfaceChain_cb _hidl_cb) {' % (RET, me))
    lines.append('    _hidl_cb({')
    for c in chain_cpp:
        lines.append('        %s::descriptor,' % c)
    lines.append('    });')
    lines.append('    return %s::Void();' % HW)
    lines.append('}')
    lines.append('')
    lines.append('%s<void> %s::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {' % (RET, me))
    lines.append('    _hidl_cb(%s::descriptor);' % me)
    lines.append('    return %s::Void();' % HW)
    lines.append('}')
    lines.append('')
    lines.append('%s<void> %s::getHashChain(getHashChain_cb _hidl_cb) {' % (RET, me))
    digests = [c + '::kHashDigest' for c in chain_cpp]
    lines.append('    static const uint8_t* const kChain[] = {%s};' % ', '.join(digests))
    lines.append('    %s::hidl_vec<%s::hidl_array<uint8_t, 32>> chain(%d);' % (HW, HW, len(digests)))
    lines.append('    for (size_t i = 0; i < chain.size(); ++i) memcpy(chain[i].data(), kChain[i], 32);')
    lines.append('    _hidl_cb(chain);')
    lines.append('    return %s::Void();' % HW)
    lines.append('}')
    lines.append('')
    # castFrom
    lines += [
        '%s<::android::sp<%s>> %s::castFrom(const ::android::sp<%s>& parent, bool /*emitError*/) {'
        % (RET, me, me, me),
        '    return parent;',
        '}',
        '',
    ]
    for pcpp in cast_sources(iface)[1:]:
        lines += [
            '%s<::android::sp<%s>> %s::castFrom(const ::android::sp<%s>& parent, bool emitError) {'
            % (RET, me, me, pcpp),
            '    return %s::details::castInterface<%s, %s, BpHw%s>(parent, "%s", emitError);'
            % (HW, me, pcpp, s, iface.descriptor),
            '}',
            '',
        ]
    for fn, retry in (('tryGetService', 'false'), ('getService', 'true')):
        lines += [
            '::android::sp<%s> %s::%s(const std::string& serviceName, const bool getStub) {'
            % (me, me, fn),
            '    return %s::details::getServiceInternal<BpHw%s>(serviceName, %s, getStub);'
            % (HW, s, retry),
            '}',
            '',
        ]
    lines += [
        '::android::status_t %s::registerAsService(const std::string& serviceName) {' % me,
        '    return %s::details::registerAsServiceInternal(this, serviceName);' % HW,
        '}',
        '',
        'bool %s::registerForNotifications(' % me,
        '        const std::string& serviceName,',
        '        const ::android::sp<::android::hidl::manager::V1_0::IServiceNotification>& notification) {',
        '    const ::android::sp<::android::hidl::manager::V1_0::IServiceManager> sm =',
        '        %s::defaultServiceManager();' % HW,
        '    if (sm == nullptr) {',
        '        return false;',
        '    }',
        '    %s<bool> success = sm->registerForNotifications("%s", serviceName, notification);'
        % (RET, iface.descriptor),
        '    return success.isOk() && success;',
        '}',
        '',
        '// The stub and passthrough constructors of this interface, entered while the package',
        '// is loaded.',
        '__attribute__((constructor)) static void static_constructor() {',
    ]
    for map_name, prefix, made in CONSTRUCTOR_MAPS:
        lines += ['    %s::details::get%sConstructorMap().set(' % (HW, map_name),
                  '        %s::descriptor, [](void* iIntf) -> ::android::sp<%s> {' % (me, made),
                  '            return new %s%s(static_cast<%s*>(iIntf));' % (prefix, s, me),
                  '        });']
    lines += ['}', '', '__attribute__((destructor)) static void static_destructor() {']
    for map_name, _prefix, _made in CONSTRUCTOR_MAPS:
        lines.append('    %s::details::get%sConstructorMap().erase(%s::descriptor);' % (HW, map_name, me))
    lines += [
        '}',
        '',
        ns_close(pkg),
        '',
    ]
    return '\n'.join(lines)

