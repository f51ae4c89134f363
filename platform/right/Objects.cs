// The map from native proxy addresses to .NET objects, and ids for objects that have no proxy yet.
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;

namespace Oxbrel.Duvolen.Right
{
    sealed class ReferenceComparer : IEqualityComparer<object>
    {
        public static readonly ReferenceComparer Instance = new ReferenceComparer();
        public new bool Equals(object a, object b) { return ReferenceEquals(a, b); }
        public int GetHashCode(object o) { return RuntimeHelpers.GetHashCode(o); }
    }

    // An object as a key by its identity, whatever its own Equals says; as a struct it spares the
    // concurrent dictionary a call through a comparer interface.
    struct Identity : IEquatable<Identity>
    {
        public readonly object Obj;
        public Identity(object aObj) { Obj = aObj; }
        public bool Equals(Identity aOther) { return ReferenceEquals(Obj, aOther.Obj); }
        public override bool Equals(object aOther) { return aOther is Identity && Equals((Identity)aOther); }
        public override int GetHashCode() { return RuntimeHelpers.GetHashCode(Obj); }
    }

    public class UnknownObjectException : Exception
    {
        public UnknownObjectException(string aMessage) : base(aMessage) {}
    }

    // Lookups take no lock. A change takes only the lock of the object concerned; the two maps are
    // concurrent dictionaries, whose reads are lock-free.
    public static class ObjectTable
    {
        // One proxy address naming one object, from its Map to its release. A released mapping lets go
        // of its object, so whatever remembers a mapping holds no released object alive, and it can
        // tell cheaply whether the mapping still stands: Target is null from the release on.
        public sealed class Mapping
        {
            public readonly ulong Address;
            volatile object mTarget;
            volatile bool mCurrent = true;
            // The object's proxies in the order they were mapped; the first answers for the object.
            internal readonly Names Owner;
            internal Mapping Prev, Next;
            // Set once an event of this proxy has been subscribed to.
            internal volatile bool Subscribed;

            internal Mapping(ulong aAddress, object aTarget, Names aOwner)
            {
                Address = aAddress;
                mTarget = aTarget;
                Owner = aOwner;
            }

            // The object the address names; null once released (and for a mapped null).
            public object Target { get { return mTarget; } }
            // Whether the address still names Target.
            public bool IsCurrent { get { return mCurrent; } }

            internal void Release()
            {
                mCurrent = false;
                mTarget = null;
            }
        }

        // The proxies of one object (of null, for the mappings of a null, which never answer).
        internal sealed class Names
        {
            public readonly object Obj;
            public volatile Mapping First;
            public Mapping Last;
            // Set under the lock once the last proxy went; a dead entry is being taken out of sNames.
            public bool Dead;
            public Names(object aObj) { Obj = aObj; }
        }

        static readonly ConcurrentDictionary<ulong, Mapping> sByAddress = new ConcurrentDictionary<ulong, Mapping>();
        static readonly ConcurrentDictionary<Identity, Names> sNames = new ConcurrentDictionary<Identity, Names>();
        static readonly ConcurrentDictionary<ulong, object> sById = new ConcurrentDictionary<ulong, object>();
        // Ids are handed to each thread in blocks, so that a new id writes nothing shared.
        const ulong IdBlock = 1024;
        static long sIdBlocks;
        [ThreadStatic] static ulong tNextId, tIdEnd;
        // Per thread, the last target looked up by address and the last object answered by address:
        // a proxy is called many times in a row, and a builder returns itself.
        [ThreadStatic] static Mapping tTarget;
        [ThreadStatic] static Mapping tResult;

        // Adds aObj under aAddress. An address that is still mapped belongs to a proxy whose release
        // never arrived; the native side has reused the memory, so the new object replaces the old one.
        public static void Map(ulong aAddress, object aObj)
        {
            if (aAddress == 0) throw new ArgumentException("A native object address of 0 cannot be mapped.");
            Mapping m = Attach(aAddress, aObj);
            for (;;) {
                if (sByAddress.TryAdd(aAddress, m)) return;
                Mapping old;
                if (sByAddress.TryGetValue(aAddress, out old) && sByAddress.TryUpdate(aAddress, m, old)) {
                    Forget(old);
                    return;
                }
            }
        }

        public static void Unmap(ulong aAddress)
        {
            Mapping old;
            if (!sByAddress.TryRemove(aAddress, out old))
                throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                                 aAddress.ToString("X") + ".");
            Forget(old);
        }

        // Appends a new mapping to aObj's proxies.
        static Mapping Attach(ulong aAddress, object aObj)
        {
            if (aObj == null) return new Mapping(aAddress, null, null);
            for (;;) {
                // Most objects get one proxy, right after they were made: try a new entry first.
                var n = new Names(aObj);
                var key = new Identity(aObj);
                if (!sNames.TryAdd(key, n) && !sNames.TryGetValue(key, out n)) continue;
                lock (n) {
                    if (n.Dead) continue;
                    var m = new Mapping(aAddress, aObj, n);
                    if (n.Last == null) {
                        n.First = n.Last = m;
                    } else {
                        m.Prev = n.Last;
                        n.Last.Next = m;
                        n.Last = m;
                    }
                    return m;
                }
            }
        }

        // Undoes a mapping that has been taken out of the address map. If it answered for its object,
        // the proxy mapped next after it answers from now on.
        static void Forget(Mapping aOld)
        {
            aOld.Release();
            Thread.MemoryBarrier(); // the release before the look at Subscribed; Events.Subscribe pairs with it
            Names n = aOld.Owner;
            if (n != null) {
                lock (n) {
                    if (aOld.Prev != null) aOld.Prev.Next = aOld.Next;
                    else n.First = aOld.Next;
                    if (aOld.Next != null) aOld.Next.Prev = aOld.Prev;
                    else n.Last = aOld.Prev;
                    aOld.Prev = aOld.Next = null;
                    if (n.First == null) {
                        n.Dead = true;
                        Names gone;
                        sNames.TryRemove(new Identity(n.Obj), out gone);
                    }
                }
            }
            if (aOld.Subscribed) Events.DropFor(aOld.Address);
        }

        // The mapping of aAddress; throws when it has none.
        public static Mapping Find(ulong aAddress)
        {
            Mapping m = tTarget;
            if (m != null && m.Address == aAddress && m.Target != null) return m;
            if (!sByAddress.TryGetValue(aAddress, out m))
                throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                                 aAddress.ToString("X") + ".");
            if (m.Target != null) tTarget = m;
            return m;
        }

        public static object ByAddress(ulong aAddress)
        {
            Mapping m = Find(aAddress);
            object o = m.Target;
            if (o == null && !m.IsCurrent)
                throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                                 aAddress.ToString("X") + ".");
            return o;
        }

        // As ByAddress, remembering the mapping in aRecent, the caller's own, in place of the thread's:
        // a request that carries its thread's context looks nothing up per thread.
        public static object ByAddress(ulong aAddress, ref Mapping aRecent)
        {
            Mapping m = aRecent;
            if (m == null || m.Address != aAddress || m.Target == null) {
                if (!sByAddress.TryGetValue(aAddress, out m))
                    throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                                     aAddress.ToString("X") + ".");
                if (m.Target != null) aRecent = m;
            }
            object o = m.Target;
            if (o == null && !m.IsCurrent)
                throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                                 aAddress.ToString("X") + ".");
            return o;
        }

        public static bool IsMapped(ulong aAddress)
        {
            return sByAddress.ContainsKey(aAddress);
        }

        public static object ById(ulong aId)
        {
            object o;
            if (sById.TryGetValue(aId, out o)) return o;
            throw new UnknownObjectException("No .NET object has the id " + aId + ".");
        }

        // The mapping that answers for aObj, or null when it has no proxy. It answers for aObj as long as
        // its Target is aObj: only its release hands the answer to another proxy.
        public static Mapping AnswerFor(object aObj)
        {
            Mapping m = tResult;
            if (m != null && ReferenceEquals(m.Target, aObj) && aObj != null) return m;
            Names n;
            if (aObj == null || !sNames.TryGetValue(new Identity(aObj), out n)) return null;
            m = n.First;
            if (m != null) tResult = m;
            return m;
        }

        // The address of the proxy that stands for aObj, or 0 when it has none.
        public static ulong AddressOf(object aObj)
        {
            Mapping m = AnswerFor(aObj);
            return m != null ? m.Address : 0;
        }

        // Either the address of aObj's proxy (aIsAddress true) or a new id for it.
        public static ulong Identify(object aObj, out bool aIsAddress)
        {
            Mapping m = AnswerFor(aObj);
            if (m != null) {
                aIsAddress = true;
                return m.Address;
            }
            if (tNextId == tIdEnd) {
                tIdEnd = (ulong)Interlocked.Increment(ref sIdBlocks) * IdBlock;
                tNextId = tIdEnd - IdBlock + 1;
            }
            ulong id = tNextId++;
            sById[id] = aObj;
            aIsAddress = false;
            return id;
        }

        // Ties a proxy that the native side made for a .NET-born object to that object.
        public static void Link(ulong aId, ulong aAddress)
        {
            object o;
            if (!sById.TryRemove(aId, out o)) throw new UnknownObjectException("No .NET object has the id " + aId + ".");
            Map(aAddress, o);
        }

        // Notes that aAddress has events subscribed, so that its release drops them. Returns false when
        // aAddress no longer names aTarget.
        internal static bool MarkSubscribed(ulong aAddress, object aTarget)
        {
            Mapping m;
            if (!sByAddress.TryGetValue(aAddress, out m) || !ReferenceEquals(m.Target, aTarget)) return false;
            m.Subscribed = true;
            Thread.MemoryBarrier(); // pairs with Forget: either it sees the mark or this sees the release
            return m.Target != null;
        }

        public static int Count { get { return sByAddress.Count; } }
        public static int PendingIds { get { return sById.Count; } }
    }
}
