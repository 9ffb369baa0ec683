"""C++ statements that write values into a parcel and read them back.

Every statement sets `_hidl_err`. With check=True a failed step returns it at once; with
check=False the next step runs anyway (the stub's reply callbacks keep the status of the
last write).
"""

from hal_model import InterfaceRefType


def _check(check):
    return ['if (_hidl_err != ::android::OK) { return _hidl_err; }'] if check else []


def write(t, value, parcel, tmp, check=True):
    """Lines writing `value` (an lvalue) into `parcel` (a Parcel* expression; "&x" is
    called as x.)."""
    r = t.resolved()
    call = parcel[1:] + '.' if parcel.startswith('&') else parcel + '->'
    if r.wire == 'scalar':
        if hasattr(r, 'storage'):
            return ['_hidl_err = %swrite%s(static_cast<%s>(%s));'
                    % (call, r.storage.method, r.storage.cpp(), value)] + _check(check)
        return ['_hidl_err = %swrite%s(%s);' % (call, r.method, value)] + _check(check)
    if r.wire == 'handle':
        return ['_hidl_err = %swriteNativeHandleNoDup(%s);' % (call, value)] + _check(check)
    if r.wire == 'interface':
        return [
            'if (%s == nullptr) {' % value,
            '    _hidl_err = %swriteStrongBinder(nullptr);' % call,
            '} else {',
            '    ::android::sp<::android::hardware::IBinder> _hidl_%s_binder =' % tmp,
            '        ::android::hardware::getOrCreateCachedBinder(%s.get());' % value,
            '    _hidl_err = _hidl_%s_binder == nullptr' % tmp,
            '                    ? ::android::INVALID_OPERATION',
            '                    : %swriteStrongBinder(_hidl_%s_binder);' % (call, tmp),
            '}',
        ] + _check(check)
    lines = [
        'size_t _hidl_%s_parent = 0;' % tmp,
        '_hidl_err = %swriteBuffer(&%s, sizeof(%s), &_hidl_%s_parent);' % (call, value, value, tmp),
    ] + _check(check)
    if r.needs_embedded:
        lines += [
            '_hidl_err = writeEmbeddedToParcel(',
            '        %s, %s, _hidl_%s_parent, 0 /* parentOffset */);' % (value, parcel, tmp),
        ] + _check(check)
    return lines


def read(t, name, parcel):
    """(declarations, lines, value expression) reading into `name` from `parcel` (a const
    Parcel&). Buffer types are read as pointers into the parcel."""
    r = t.resolved()
    check = _check(True)
    if r.wire == 'scalar':
        if hasattr(r, 'storage'):
            return (['%s %s;' % (t.cpp(), name)],
                    ['_hidl_err = %s.read%s(reinterpret_cast<%s*>(&%s));'
                     % (parcel, r.storage.method, r.storage.cpp(), name)] + check, name)
        return (['%s %s;' % (t.cpp(), name)],
                ['_hidl_err = %s.read%s(&%s);' % (parcel, r.method, name)] + check, name)
    if r.wire == 'handle':
        return (['const native_handle_t* %s = nullptr;' % name],
                ['_hidl_err = %s.readNullableNativeHandleNoDup(&%s);' % (parcel, name)] + check,
                name)
    if r.wire == 'interface':
        ref = r if isinstance(r, InterfaceRefType) else None
        return (['%s %s;' % (t.cpp(), name)], [
            '{',
            '    ::android::sp<::android::hardware::IBinder> _hidl_binder;',
            '    _hidl_err = %s.readNullableStrongBinder(&_hidl_binder);' % parcel,
            '    if (_hidl_err != ::android::OK) { return _hidl_err; }',
            '    %s = ::android::hardware::fromBinder<%s, %s, %s>(_hidl_binder);'
            % (name, ref.cpp_iface(), ref.cpp_proxy(), ref.cpp_stub()),
            '}',
        ], name)
    lines = [
        'size_t _hidl_%s_parent = 0;' % name,
        '_hidl_err = %s.readBuffer(sizeof(*%s), &_hidl_%s_parent,' % (parcel, name, name),
        '        reinterpret_cast<const void**>(&%s));' % name,
    ] + check
    if r.needs_embedded:
        lines += [
            '_hidl_err = readEmbeddedFromParcel(',
            '        *%s, %s, _hidl_%s_parent, 0 /* parentOffset */);' % (name, parcel, name),
        ] + check
    return (['const %s* %s = nullptr;' % (t.cpp(), name)], lines, '*' + name)
