// Finding types, methods, constructors, properties and fields, and calling them; the reflection work
// is done once per member and kept.
using System;
using System.Collections.Concurrent;
using System.Linq;
using System.Linq.Expressions;
using System.Reflection;

namespace Oxbrel.Duvolen.Right
{
    public class MemberNotFoundException : Exception
    {
        public MemberNotFoundException(string aMessage) : base(aMessage) {}
    }

    // One resolved method or constructor with a fast way to call it.
    public sealed class Invoker
    {
        public readonly MethodBase Method;
        public readonly Type[] ParamTypes;
        public readonly string[] ParamNames;
        public readonly bool ReturnsValue;
        readonly Func<object, object[], object> mFast;
        // For a method whose result is exactly System.Int32: the same call without boxing the result.
        readonly Func<object, object[], int> mFastInt32;

        public Invoker(MethodBase aMethod)
        {
            Method = aMethod;
            ParameterInfo[] ps = aMethod.GetParameters();
            ParamTypes = ps.Select(p => p.ParameterType).ToArray();
            ParamNames = ps.Select(p => p.Name).ToArray();
            var mi = aMethod as MethodInfo;
            ReturnsValue = mi == null || mi.ReturnType != typeof(void);
            mFast = Compile<object>(aMethod, ParamTypes);
            if (mi != null && mi.ReturnType == typeof(int) && mFast != null) mFastInt32 = Compile<int>(aMethod, ParamTypes);
        }

        public bool ReturnsInt32 { get { return mFastInt32 != null; } }

        // A compiled call only (ReturnsInt32 is true).
        public int CallInt32(object aTarget, object[] aArgs) { return mFastInt32(aTarget, aArgs); }

        // A compiled call avoids the per-call cost of reflection; members with pointer parameters,
        // or anything the expression compiler refuses, keep the reflection call.
        static Func<object, object[], TResult> Compile<TResult>(MethodBase aMethod, Type[] aTypes)
        {
            if (aTypes.Any(t => t.IsPointer || t.IsByRef)) return null;
            var mi = aMethod as MethodInfo;
            if (mi != null && (mi.ReturnType.IsPointer || mi.ReturnType.IsByRef)) return null;
            if (aMethod.DeclaringType.IsArray) return null;
            try {
                var target = Expression.Parameter(typeof(object), "target");
                var args = Expression.Parameter(typeof(object[]), "args");
                var conv = new Expression[aTypes.Length];
                for (int i = 0; i < aTypes.Length; i++)
                    conv[i] = Expression.Convert(Expression.ArrayIndex(args, Expression.Constant(i)), aTypes[i]);
                Expression body;
                var ci = aMethod as ConstructorInfo;
                if (ci != null) {
                    body = Expression.New(ci, conv);
                } else if (mi.IsStatic) {
                    body = Expression.Call(mi, conv);
                } else {
                    body = Expression.Call(Expression.Convert(target, mi.DeclaringType), mi, conv);
                }
                if (body.Type == typeof(void)) body = Expression.Block(body, Expression.Constant(null));
                else if (body.Type != typeof(TResult)) body = Expression.Convert(body, typeof(TResult));
                return Expression.Lambda<Func<object, object[], TResult>>(body, target, args).Compile();
            } catch (Exception) {
                return null;
            }
        }

        public object Call(object aTarget, object[] aArgs)
        {
            if (mFast != null) return mFast(aTarget, aArgs);
            // A reflection call wraps what the member raised; the error block unwraps it again.
            var ci = Method as ConstructorInfo;
            return ci != null ? ci.Invoke(aArgs) : Method.Invoke(aTarget, aArgs);
        }
    }

    public static class Members
    {
        struct Key : IEquatable<Key>
        {
            public Type Type;
            public string Name;
            public uint Id;
            public bool IsStatic;
            public bool Equals(Key o) { return Type == o.Type && Name == o.Name && Id == o.Id && IsStatic == o.IsStatic; }
            public override bool Equals(object o) { return o is Key && Equals((Key)o); }
            public override int GetHashCode() { return (Type.GetHashCode() * 31 + Name.GetHashCode()) * 31 + (int)Id + (IsStatic ? 1 : 0); }
        }

        static readonly ConcurrentDictionary<string, Type> sTypes = new ConcurrentDictionary<string, Type>();
        static readonly ConcurrentDictionary<Key, Invoker> sMethods = new ConcurrentDictionary<Key, Invoker>();

        // A type by its full name, in mscorlib or any loaded assembly. Array and generic names work as
        // Type.GetType reads them. An unknown name is an error.
        public static Type FindType(string aName)
        {
            Type t;
            if (sTypes.TryGetValue(aName, out t)) return t;
            t = Type.GetType(aName, false);
            if (t == null) {
                foreach (Assembly a in AppDomain.CurrentDomain.GetAssemblies()) {
                    t = a.GetType(aName, false);
                    if (t != null) break;
                }
            }
            if (t == null || aName.Length == 0) throw new MemberNotFoundException("Unknown .NET type \"" + aName + "\".");
            sTypes[aName] = t;
            return t;
        }

        // Types of a newly loaded assembly may answer names that failed before; nothing negative is kept.

        static MethodBase Pick(MethodBase[] aCandidates, string aWhat, uint aId)
        {
            MethodBase best = null;
            foreach (MethodBase m in aCandidates) {
                if (m.IsGenericMethodDefinition) continue;
                if (!Signatures.Matches(aId, m.GetParameters())) continue;
                // The same list twice: a member that hides an inherited one wins over it.
                if (best == null || m.DeclaringType.IsSubclassOf(best.DeclaringType)) best = m;
                else if (!best.DeclaringType.IsSubclassOf(m.DeclaringType))
                    throw new AmbiguousMatchException(aWhat + " with signature ID " + aId + " is ambiguous.");
            }
            if (best == null) {
                string list = Signatures.FixedList(aId);
                throw new MemberNotFoundException(aWhat + " has no overload with signature ID " + aId +
                                                  (aId == 0 ? " (no parameters)" : list != null ? " (" + list + ")" : "") + ".");
            }
            return best;
        }

        // Each thread remembers the members it called last, by the identity of the type and of the name
        // string (names come from the reader's per-thread cache), before it asks the shared table.
        [ThreadStatic] static Key[] tKeys;
        [ThreadStatic] static Invoker[] tInvokers;
        const int RecentSlots = 64;

        public static Invoker Method(Type aType, string aName, uint aId, bool aStatic)
        {
            int slot = ((int)aId * 31 + aName.Length * 7 + (aName.Length > 0 ? aName[aName.Length - 1] : 0) + (aStatic ? 1 : 0)) &
                       (RecentSlots - 1);
            Key[] keys = tKeys;
            if (keys != null) {
                Key k = keys[slot];
                if (ReferenceEquals(k.Type, aType) && ReferenceEquals(k.Name, aName) && k.Id == aId && k.IsStatic == aStatic) return tInvokers[slot];
            } else {
                tKeys = keys = new Key[RecentSlots];
                tInvokers = new Invoker[RecentSlots];
            }
            Invoker inv = SharedMethod(aType, aName, aId, aStatic);
            keys[slot] = new Key { Type = aType, Name = aName, Id = aId, IsStatic = aStatic };
            tInvokers[slot] = inv;
            return inv;
        }

        static Invoker SharedMethod(Type aType, string aName, uint aId, bool aStatic)
        {
            var key = new Key { Type = aType, Name = aName, Id = aId, IsStatic = aStatic };
            Invoker inv;
            if (sMethods.TryGetValue(key, out inv)) return inv;
            var flags = BindingFlags.Public | (aStatic ? BindingFlags.Static | BindingFlags.FlattenHierarchy : BindingFlags.Instance);
            MethodBase[] all = aType.GetMethods(flags).Where(m => m.Name == aName).ToArray();
            string what = (aStatic ? "Static method " : "Method ") + aType.FullName + "." + aName;
            if (all.Length == 0) throw new MemberNotFoundException(what + " does not exist.");
            inv = new Invoker(Pick(all, what, aId));
            sMethods[key] = inv;
            return inv;
        }

        public static Invoker Constructor(Type aType, uint aId)
        {
            var key = new Key { Type = aType, Name = ".ctor", Id = aId, IsStatic = true };
            Invoker inv;
            if (sMethods.TryGetValue(key, out inv)) return inv;
            MethodBase[] all = aType.GetConstructors(BindingFlags.Public | BindingFlags.Instance);
            inv = new Invoker(Pick(all, "Constructor of " + aType.FullName, aId));
            sMethods[key] = inv;
            return inv;
        }

        public static PropertyInfo Property(Type aType, string aName, bool aStatic, int aIndexCount, Item[] aIndex)
        {
            var flags = BindingFlags.Public | (aStatic ? BindingFlags.Static | BindingFlags.FlattenHierarchy : BindingFlags.Instance);
            PropertyInfo found = null;
            foreach (PropertyInfo p in aType.GetProperties(flags)) {
                if (p.Name != aName || p.GetIndexParameters().Length != aIndexCount) continue;
                ParameterInfo[] ip = p.GetIndexParameters();
                bool fits = true;
                for (int i = 0; i < ip.Length && fits; i++)
                    fits = aIndex[i].Value == null ? !ip[i].ParameterType.IsValueType
                                                   : ip[i].ParameterType.IsInstanceOfType(aIndex[i].Value) ||
                                                     (ip[i].ParameterType.IsEnum && aIndex[i].Tag == Tag.Int32);
                if (!fits) continue;
                if (found == null || p.DeclaringType.IsSubclassOf(found.DeclaringType)) found = p;
                else if (!found.DeclaringType.IsSubclassOf(p.DeclaringType))
                    throw new AmbiguousMatchException("Property " + aType.FullName + "." + aName + " is ambiguous for these index values.");
            }
            if (found == null)
                throw new MemberNotFoundException((aStatic ? "Static property " : "Property ") + aType.FullName + "." + aName +
                                                  (aIndexCount > 0 ? " with " + aIndexCount + " index values" : "") + " does not exist.");
            return found;
        }

        public static FieldInfo Field(Type aType, string aName, bool aStatic)
        {
            var flags = BindingFlags.Public | (aStatic ? BindingFlags.Static | BindingFlags.FlattenHierarchy : BindingFlags.Instance);
            FieldInfo f = aType.GetField(aName, flags);
            if (f == null)
                throw new MemberNotFoundException((aStatic ? "Static field " : "Field ") + aType.FullName + "." + aName + " does not exist.");
            return f;
        }
    }
}
