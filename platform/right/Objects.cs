// The map from native proxy addresses to .NET objects, and ids for objects that have no proxy yet.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Oxbrel.Duvolen.Right
{
    sealed class ReferenceComparer : IEqualityComparer<object>
    {
        public static readonly ReferenceComparer Instance = new ReferenceComparer();
        public new bool Equals(object a, object b) { return ReferenceEquals(a, b); }
        public int GetHashCode(object o) { return RuntimeHelpers.GetHashCode(o); }
    }

    public class UnknownObjectException : Exception
    {
        public UnknownObjectException(string aMessage) : base(aMessage) {}
    }

    // All state is guarded by one lock; every operation on it is a few dictionary steps.
    public static class ObjectTable
    {
        static readonly object sLock = new object();
        static readonly Dictionary<ulong, object> sByAddress = new Dictionary<ulong, object>();
        static readonly Dictionary<object, ulong> sAddressOf = new Dictionary<object, ulong>(ReferenceComparer.Instance);
        static readonly Dictionary<ulong, object> sById = new Dictionary<ulong, object>();
        static ulong sNextId = 1;
        // Bumped by every change of the address map; a thread's remembered lookups hold while it stands.
        static volatile int sVersion;

        // What a lookup by address answered holds while this number stands.
        public static int Version { get { return sVersion; } }

        sealed class Recent
        {
            public int Version = -1;
            public ulong Address;
            public object Obj;
        }

        // Per thread, the last target looked up by address and the last result answered by address:
        // a proxy is called many times in a row, and a builder returns itself.
        [ThreadStatic] static Recent tTarget;
        [ThreadStatic] static Recent tResult;

        static void Remember(Recent aSlot, ulong aAddress, object aObj, int aVersion)
        {
            aSlot.Version = aVersion;
            aSlot.Address = aAddress;
            aSlot.Obj = aObj;
        }

        // Adds aObj under aAddress. An address that is still mapped belongs to a proxy whose release
        // never arrived; the native side has reused the memory, so the new object replaces the old one.
        public static void Map(ulong aAddress, object aObj)
        {
            if (aAddress == 0) throw new ArgumentException("A native object address of 0 cannot be mapped.");
            lock (sLock) {
                sVersion++;
                object old;
                if (sByAddress.TryGetValue(aAddress, out old)) Forget(aAddress, old);
                sByAddress[aAddress] = aObj;
                if (aObj != null && !sAddressOf.ContainsKey(aObj)) sAddressOf[aObj] = aAddress;
            }
            Events.DropFor(aAddress);
        }

        static void Forget(ulong aAddress, object aObj)
        {
            sByAddress.Remove(aAddress);
            ulong a;
            if (aObj != null && sAddressOf.TryGetValue(aObj, out a) && a == aAddress) {
                sAddressOf.Remove(aObj);
                // Another proxy may still name the same object; let it answer for it from now on.
                foreach (var kv in sByAddress)
                    if (ReferenceEquals(kv.Value, aObj)) { sAddressOf[aObj] = kv.Key; break; }
            }
        }

        public static void Unmap(ulong aAddress)
        {
            lock (sLock) {
                sVersion++;
                object old;
                if (!sByAddress.TryGetValue(aAddress, out old))
                    throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                                     aAddress.ToString("X") + ".");
                Forget(aAddress, old);
            }
            Events.DropFor(aAddress);
        }

        public static object ByAddress(ulong aAddress)
        {
            Recent r = tTarget ?? (tTarget = new Recent());
            if (r.Version == sVersion && r.Address == aAddress && r.Obj != null) return r.Obj;
            lock (sLock) {
                object o;
                if (sByAddress.TryGetValue(aAddress, out o)) {
                    if (o != null) Remember(r, aAddress, o, sVersion);
                    return o;
                }
            }
            throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                             aAddress.ToString("X") + ".");
        }

        public static bool IsMapped(ulong aAddress)
        {
            lock (sLock) return sByAddress.ContainsKey(aAddress);
        }

        public static object ById(ulong aId)
        {
            lock (sLock) {
                object o;
                if (sById.TryGetValue(aId, out o)) return o;
            }
            throw new UnknownObjectException("No .NET object has the id " + aId + ".");
        }

        // The address of the proxy that stands for aObj, or 0 when it has none.
        public static ulong AddressOf(object aObj)
        {
            lock (sLock) {
                ulong a;
                return sAddressOf.TryGetValue(aObj, out a) ? a : 0;
            }
        }

        // Either the address of aObj's proxy (aIsAddress true) or a new id for it.
        public static ulong Identify(object aObj, out bool aIsAddress)
        {
            Recent r = tResult ?? (tResult = new Recent());
            if (r.Version == sVersion && ReferenceEquals(r.Obj, aObj)) {
                aIsAddress = true;
                return r.Address;
            }
            lock (sLock) {
                ulong a;
                if (sAddressOf.TryGetValue(aObj, out a)) {
                    aIsAddress = true;
                    Remember(r, a, aObj, sVersion);
                    return a;
                }
                ulong id = sNextId++;
                sById[id] = aObj;
                aIsAddress = false;
                return id;
            }
        }

        // Ties a proxy that the native side made for a .NET-born object to that object.
        public static void Link(ulong aId, ulong aAddress)
        {
            object o;
            lock (sLock) {
                if (!sById.TryGetValue(aId, out o)) throw new UnknownObjectException("No .NET object has the id " + aId + ".");
                sById.Remove(aId);
            }
            Map(aAddress, o);
        }

        public static int Count { get { lock (sLock) return sByAddress.Count; } }
        public static int PendingIds { get { lock (sLock) return sById.Count; } }
    }
}
