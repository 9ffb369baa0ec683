"""Type model of interface definition (.hal) packages: the types a value may have, and the
packages, interfaces and methods declared with them (read from files by hal_parser).
"""

import hashlib

SCALARS = {
    # hal name: (C++ type, Parcel method suffix, size)
    'bool': ('bool', 'Bool', 1),
    'int8_t': ('int8_t', 'Int8', 1),
    'uint8_t': ('uint8_t', 'Uint8', 1),
    'int16_t': ('int16_t', 'Int16', 2),
    'uint16_t': ('uint16_t', 'Uint16', 2),
    'int32_t': ('int32_t', 'Int32', 4),
    'uint32_t': ('uint32_t', 'Uint32', 4),
    'int64_t': ('int64_t', 'Int64', 8),
    'uint64_t': ('uint64_t', 'Uint64', 8),
    'float': ('float', 'Float', 4),
    'double': ('double', 'Double', 8),
}

BASE_DESCRIPTOR = 'android.hidl.base@1.0::IBase'


class HalError(Exception):
    pass


# ----------------------------------------------------------------------------------------------
# Types


class Type:
    # How the value travels: 'scalar', 'buffer' (object in a buffer, maybe with embedded
    # data), 'interface' or 'handle'.
    wire = 'buffer'
    needs_embedded = False
    elidable = False  # may be returned directly in the Return

    def cpp(self):
        raise NotImplementedError

    def size_align(self):
        raise NotImplementedError

    def resolved(self):
        return self

    def arg_decl(self, name):
        if self.wire == 'scalar':
            return '%s %s' % (self.cpp(), name)
        return 'const %s& %s' % (self.cpp(), name)


class ScalarType(Type):
    wire = 'scalar'
    elidable = True

    def __init__(self, hal):
        self.hal = hal
        self.cpp_name, self.method, self.size = SCALARS[hal]

    def cpp(self):
        return self.cpp_name

    def size_align(self):
        return self.size, self.size


class StringType(Type):
    needs_embedded = True

    def cpp(self):
        return '::android::hardware::hidl_string'

    def size_align(self):
        return 16, 8


class HandleType(Type):
    wire = 'handle'

    def cpp(self):
        return '::android::hardware::hidl_handle'

    def size_align(self):
        return 16, 8


class VecType(Type):
    needs_embedded = True

    def __init__(self, elem):
        self.elem = elem

    def cpp(self):
        return '::android::hardware::hidl_vec<%s>' % self.elem.cpp()

    def size_align(self):
        return 16, 8


class ArrayType(Type):
    def __init__(self, elem, dims):
        self.elem = elem
        self.dims = dims

    @property
    def needs_embedded(self):
        return self.elem.resolved().needs_embedded

    def cpp(self):
        return '::android::hardware::hidl_array<%s, %s>' % (
            self.elem.cpp(), ', '.join(str(d) for d in self.dims))

    def size_align(self):
        size, align = self.elem.resolved().size_align()
        count = 1
        for d in self.dims:
            count *= d
        return size * count, align


class InterfaceRefType(Type):
    """A reference to an interface object; `iface` None means any object (IBase)."""
    wire = 'interface'
    elidable = True

    def __init__(self, iface):
        self.iface = iface

    def cpp_iface(self):
        return self.iface.cpp() if self.iface else '::android::hidl::base::V1_0::IBase'

    def cpp_proxy(self):
        return self.iface.cpp_class('BpHw') if self.iface else '::android::hidl::base::V1_0::BpHwBase'

    def cpp_stub(self):
        return self.iface.cpp_class('BnHw') if self.iface else '::android::hidl::base::V1_0::BnHwBase'

    def cpp(self):
        return '::android::sp<%s>' % self.cpp_iface()

    def size_align(self):
        raise HalError('interfaces cannot be structure fields here')


class NamedType(Type):
    """A type declared in a .hal file: structure, enumeration or typedef."""

    def __init__(self, name, scope):
        self.name = name
        self.scope = scope  # Interface, or Package for types.hal

    def cpp(self):
        return '%s::%s' % (self.scope.cpp(), self.name)

    def local_name(self):
        if isinstance(self.scope, Interface):
            return '%s::%s' % (self.scope.name, self.name)
        return self.name


class StructType(NamedType):
    def __init__(self, name, scope):
        super().__init__(name, scope)
        self.fields = []

    @property
    def needs_embedded(self):
        return any(f.type.resolved().needs_embedded for f in self.fields)

    def layout(self):
        offset, max_align, out = 0, 1, []
        for f in self.fields:
            t = f.type.resolved()
            if t.wire in ('interface', 'handle'):
                raise HalError('%s.%s: interfaces and handles cannot be structure fields here'
                               % (self.name, f.name))
            size, align = t.size_align()
            offset = (offset + align - 1) // align * align
            out.append((f, offset))
            offset += size
            max_align = max(max_align, align)
        size = (offset + max_align - 1) // max_align * max_align
        return out, size, max_align

    def size_align(self):
        _, size, align = self.layout()
        return size, align


class EnumType(NamedType):
    wire = 'scalar'
    elidable = True

    def __init__(self, name, scope, storage):
        super().__init__(name, scope)
        self.storage = storage
        self.values = []

    @property
    def method(self):
        return self.storage.method

    def size_align(self):
        return self.storage.size_align()


class TypedefType(NamedType):
    def __init__(self, name, scope, target):
        super().__init__(name, scope)
        self.target = target

    def resolved(self):
        return self.target.resolved()

    @property
    def wire(self):
        return self.resolved().wire

    @property
    def needs_embedded(self):
        return self.resolved().needs_embedded

    @property
    def elidable(self):
        return self.resolved().elidable

    def size_align(self):
        return self.resolved().size_align()


class Field:
    def __init__(self, type_, name):
        self.type = type_
        self.name = name


# ----------------------------------------------------------------------------------------------
# Declarations


class Package:
    def __init__(self, name, version, directory):
        self.name = name          # vendor.velmora.hardware.brain
        self.version = version    # 1.0
        self.directory = directory
        self.interfaces = {}
        self.types = {}           # from types.hal
        self.types_order = []
        self.has_types_file = False

    @property
    def fq(self):
        return '%s@%s' % (self.name, self.version)

    def namespace(self):
        return self.name.split('.') + ['V' + self.version.replace('.', '_')]

    def cpp(self):
        return '::' + '::'.join(self.namespace())

    def include_dir(self):
        return '/'.join(self.name.split('.') + [self.version])


class Method:
    def __init__(self, name, args, results, oneway):
        self.name = name
        self.args = args
        self.results = results
        self.oneway = oneway

    @property
    def direct(self):
        """The single result returned in the Return, or None."""
        if len(self.results) == 1 and self.results[0].type.resolved().elidable:
            return self.results[0]
        return None

    @property
    def has_callback(self):
        return bool(self.results) and self.direct is None


class Interface:
    def __init__(self, name, package, text):
        self.name = name
        self.package = package
        self.text = text
        self.parent = None  # None: IBase
        self.methods = []
        self.types = {}
        self.types_order = []

    @property
    def descriptor(self):
        return '%s::%s' % (self.package.fq, self.name)

    @property
    def short(self):
        return self.name[1:] if self.name.startswith('I') else self.name

    def cpp(self):
        return '%s::%s' % (self.package.cpp(), self.name)

    def cpp_class(self, prefix):
        return '%s::%s%s' % (self.package.cpp(), prefix, self.short)

    def chain(self):
        """Interfaces from this one up to (not including) IBase."""
        out, i = [], self
        while i is not None:
            out.append(i)
            i = i.parent
        return out

    def all_methods(self):
        """(code, owner, method) for the whole chain, root-most parent first."""
        out = []
        for owner in reversed(self.chain()):
            for m in owner.methods:
                out.append((len(out) + 1, owner, m))
        return out

    def digest(self, zero_hash):
        if zero_hash:
            return bytes(32)
        return hashlib.sha256(self.text.encode()).digest()
