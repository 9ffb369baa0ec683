"""Parser of interface definition (.hal) files into the model of hal_model.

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

import os
import re

from hal_model import (SCALARS, ArrayType, EnumType, Field, HalError, HandleType, Interface,
                       InterfaceRefType, Method, Package, ScalarType, StringType, StructType,
                       TypedefType, VecType)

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
