"""Parser and type model of interface definition (.hal) files.

A package is a directory of .hal files: one file per interface (I<Name>.hal) and an
optional types.hal. The language understood here:

    package vendor.example.thing@1.0;
    import android.hidl.manager@1.0::IServiceNotification;
    interface IName extends IParent {
        struct S { string text; vec<uint8_t> data; };
        enum E : uint32_t { A = 0, B, };
        typedef int32_t Code;
        oneway tell(string what);
        ask(uint32_t id) generates (bool ok, vec<uint8_t> data);
    };

Types: bool, int8_t .. uint64_t, float, double, string, handle, interface (any object),
vec<T>, T[N] (fixed arrays, several dimensions allowed), structures, enumerations,
typedefs and interfaces, named plainly, as Outer.Inner, or fully as pkg@ver::Name.
"""

import hashlib
import os
import re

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


# ----------------------------------------------------------------------------------------------
# Parsing

TOKEN = re.compile(r'''
    (?P<space>\s+|//[^\n]*|/\*.*?\*/)
  | (?P<name>[A-Za-z_][A-Za-z0-9_.]*(?:@[0-9]+\.[0-9]+)?(?:::[A-Za-z_][A-Za-z0-9_.]*)?)
  | (?P<number>-?(?:0[xX][0-9a-fA-F]+|[0-9]+))
  | (?P<punct>[{}();,<>=:\[\]])
''', re.VERBOSE | re.DOTALL)


def tokenize(text, path):
    pos, out = 0, []
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise HalError('%s: cannot read %r' % (path, text[pos:pos + 20]))
        pos = m.end()
        if m.lastgroup != 'space':
            out.append(m.group(m.lastgroup))
    return out


class Parser:
    def __init__(self, tokens, path):
        self.t = tokens
        self.i = 0
        self.path = path

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else None

    def next(self):
        tok = self.peek()
        if tok is None:
            raise HalError('%s: unexpected end' % self.path)
        self.i += 1
        return tok

    def expect(self, tok):
        got = self.next()
        if got != tok:
            raise HalError('%s: expected %r, got %r' % (self.path, tok, got))

    def accept(self, tok):
        if self.peek() == tok:
            self.i += 1
            return True
        return False


class Loader:
    """Finds, parses and links packages. roots: list of (package prefix, directory)."""

    def __init__(self, roots):
        self.roots = roots
        self.packages = {}

    def directory_of(self, fq_package):
        name, version = fq_package.split('@')
        for prefix, directory in self.roots:
            if name == prefix or name.startswith(prefix + '.'):
                rest = name[len(prefix):].lstrip('.')
                return os.path.join(directory, *(rest.split('.') if rest else []), version)
        raise HalError('no root for package %s' % fq_package)

    def package(self, fq_package):
        if fq_package in self.packages:
            return self.packages[fq_package]
        name, version = fq_package.split('@')
        pkg = Package(name, version, self.directory_of(fq_package))
        self.packages[fq_package] = pkg
        files = sorted(f for f in os.listdir(pkg.directory) if f.endswith('.hal'))
        parsed = []
        for f in files:
            path = os.path.join(pkg.directory, f)
            with open(path, encoding='utf-8') as fh:
                text = fh.read()
            parsed.append(self.parse_file(pkg, path, text))
        for resolve in parsed:
            resolve()
        return pkg

    # -- file level

    def parse_file(self, pkg, path, text):
        p = Parser(tokenize(text, path), path)
        p.expect('package')
        fq = p.next()
        if fq != pkg.fq:
            raise HalError('%s: package %s, expected %s' % (path, fq, pkg.fq))
        p.expect(';')
        imports = []
        while p.accept('import'):
            imports.append(p.next())
            p.expect(';')
        pending = []  # (resolver closures run once every file of the package is read)
        ctx = {'pkg': pkg, 'imports': imports}
        if p.peek() == 'interface':
            p.next()
            name = p.next()
            iface = Interface(name, pkg, text)
            pkg.interfaces[name] = iface
            parent_name = p.next() if p.accept('extends') else None
            p.expect('{')
            while not p.accept('}'):
                self.parse_member(p, iface, ctx, pending)
            p.accept(';')

            def resolve_parent():
                if parent_name is not None:
                    t = self.lookup(parent_name, iface, ctx)
                    if not isinstance(t, InterfaceRefType) or t.iface is None:
                        raise HalError('%s: %s is not an interface' % (path, parent_name))
                    iface.parent = t.iface
            pending.insert(0, resolve_parent)
        else:
            pkg.has_types_file = True
            while p.peek() is not None:
                self.parse_type_decl(p, pkg, ctx, pending)
        if p.peek() is not None:
            raise HalError('%s: unexpected %r' % (path, p.peek()))

        def resolve_all():
            for fn in pending:
                fn()
        return resolve_all

    def parse_member(self, p, iface, ctx, pending):
        if p.peek() in ('struct', 'enum', 'typedef'):
            self.parse_type_decl(p, iface, ctx, pending)
            return
        oneway = p.accept('oneway')
        name = p.next()
        p.expect('(')
        raw_args = self.parse_params(p)
        raw_results = []
        if p.accept('generates'):
            p.expect('(')
            raw_results = self.parse_params(p)
        p.expect(';')
        if oneway and raw_results:
            raise HalError('%s: one-way method %s cannot have results' % (p.path, name))
        method = Method(name, [], [], oneway)
        iface.methods.append(method)

        def resolve():
            method.args = [Field(self.resolve_type(t, iface, ctx), n) for t, n in raw_args]
            method.results = [Field(self.resolve_type(t, iface, ctx), n) for t, n in raw_results]
        pending.append(resolve)

    def parse_params(self, p):
        out = []
        if p.accept(')'):
            return out
        while True:
            t = self.parse_type_expr(p)
            out.append((t, p.next()))
            if p.accept(')'):
                return out
            p.expect(',')

    def parse_type_expr(self, p):
        """A type as a nested tuple to resolve later: ('vec', inner) / ('name', n) / ('array', inner, dims)."""
        name = p.next()
        if name == 'vec':
            p.expect('<')
            inner = self.parse_type_expr(p)
            p.expect('>')
            t = ('vec', inner)
        else:
            t = ('name', name)
        dims = []
        while p.accept('['):
            dims.append(int(p.next(), 0))
            p.expect(']')
        if dims:
            t = ('array', t, dims)
        return t

    def parse_type_decl(self, p, scope, ctx, pending):
        kind = p.next()
        if kind == 'struct':
            name = p.next()
            st = StructType(name, scope)
            self.declare(scope, name, st)
            p.expect('{')
            raw = []
            while not p.accept('}'):
                t = self.parse_type_expr(p)
                raw.append((t, p.next()))
                p.expect(';')
            p.expect(';')

            def resolve():
                st.fields = [Field(self.resolve_type(t, scope, ctx), n) for t, n in raw]
            pending.append(resolve)
        elif kind == 'enum':
            name = p.next()
            p.expect(':')
            storage = p.next()
            if storage not in SCALARS or storage in ('bool', 'float', 'double'):
                raise HalError('%s: enum %s needs an integer storage type' % (p.path, name))
            en = EnumType(name, scope, ScalarType(storage))
            self.declare(scope, name, en)
            p.expect('{')
            value = 0
            while not p.accept('}'):
                item = p.next()
                if p.accept('='):
                    value = int(p.next(), 0)
                en.values.append((item, value))
                value += 1
                p.accept(',')
            p.expect(';')
        elif kind == 'typedef':
            raw = self.parse_type_expr(p)
            name = p.next()
            p.expect(';')
            td = TypedefType(name, scope, None)
            self.declare(scope, name, td)

            def resolve():
                td.target = self.resolve_type(raw, scope, ctx)
            pending.insert(0, resolve)
        else:
            raise HalError('%s: unexpected %r' % (p.path, kind))

    def declare(self, scope, name, t):
        if name in scope.types:
            raise HalError('%s declared twice' % name)
        scope.types[name] = t
        scope.types_order.append(t)

    # -- name resolution

    def resolve_type(self, raw, scope, ctx):
        if raw[0] == 'vec':
            return VecType(self.resolve_type(raw[1], scope, ctx))
        if raw[0] == 'array':
            return ArrayType(self.resolve_type(raw[1], scope, ctx), raw[2])
        name = raw[1]
        if name in SCALARS:
            return ScalarType(name)
        if name == 'string':
            return StringType()
        if name == 'handle':
            return HandleType()
        if name == 'interface':
            return InterfaceRefType(None)
        return self.lookup(name, scope, ctx)

    def lookup(self, name, scope, ctx):
        pkg = ctx['pkg']
        if '::' in name:
            fq_pkg, local = name.split('::')
            return self.lookup_in_package(self.package(fq_pkg), local, name)
        # Nested in the current interface (or its parents), then the package, then imports.
        if isinstance(scope, Interface):
            s = scope
            while s is not None:
                if name in s.types:
                    return s.types[name]
                s = s.parent
        try:
            return self.lookup_in_package(pkg, name, name)
        except HalError:
            pass
        for imp in ctx['imports']:
            if '::' in imp:
                fq_pkg, local = imp.split('::')
                if local == name or name.startswith(local + '.'):
                    return self.lookup_in_package(self.package(fq_pkg), name, name)
            else:
                try:
                    return self.lookup_in_package(self.package(imp), name, name)
                except HalError:
                    pass
        raise HalError('unknown type %s' % name)

    def lookup_in_package(self, pkg, local, shown):
        parts = local.split('.')
        if parts[0] in pkg.types and len(parts) == 1:
            return pkg.types[parts[0]]
        if parts[0] not in pkg.interfaces:
            path = os.path.join(pkg.directory, parts[0] + '.hal')
            if not os.path.exists(path):
                raise HalError('unknown type %s' % shown)
            self.package(pkg.fq)  # the package is still being read: the file will come
            if parts[0] not in pkg.interfaces:
                raise HalError('unknown type %s' % shown)
        iface = pkg.interfaces[parts[0]]
        if len(parts) == 1:
            return InterfaceRefType(iface)
        if len(parts) == 2 and parts[1] in iface.types:
            return iface.types[parts[1]]
        raise HalError('unknown type %s' % shown)
