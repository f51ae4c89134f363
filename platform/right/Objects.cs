// The map from native proxy addresses to .NET objects, and ids for objects that have no proxy yet.
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Threading;

namespace Oxbrel.Duvolen.Right
{
    public class UnknownObjectException : Exception
    {
        public UnknownObjectException(string aMessage) : base(aMessage) {}
    }

    // Lookups take no lock. A change takes the lock of one stripe of a table at a time; a reader of a
    // stripe reads its version before and after and reads again when a writer came in between.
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
            // The other proxies of the same object in the order they were mapped; the first answers for
            // the object, and it alone knows the last. Changed under the lock of the object's stripe.
            internal Mapping Prev, Next, Last;
            // Set once an event of this proxy has been subscribed to.
            internal volatile bool Subscribed;

            internal Mapping(ulong aAddress, object aTarget)
            {
                Address = aAddress;
                mTarget = aTarget;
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

        // Most objects get one proxy and lose it soon: a map and a release add and take out one entry of
        // each table, which allocates nothing but the mapping and writes only the stripes concerned.
        const int StripeBits = 6;

        // Fibonacci hashing: the top bits choose the stripe, the next ones the slot.
        [MethodImpl(MethodImplOptions.AggressiveInlining)] static ulong Spread(ulong aKey) { return aKey * 0x9E3779B97F4A7C15UL; }
        [MethodImpl(MethodImplOptions.AggressiveInlining)] static int StripeOf(ulong aHash) { return (int)(aHash >> (64 - StripeBits)); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)] static int Home(ulong aHash, int aMask) { return (int)(aHash >> 26) & aMask; }
        // Whether an entry at aAt whose home is aHome must move into an empty slot at aHole to stay
        // found: its home does not lie after the hole up to aAt.
        static bool MovesUp(int aHole, int aAt, int aHome)
        {
            return aHole < aAt ? aHome <= aHole || aHome > aAt : aHome <= aHole && aHome > aAt;
        }

        // A stripe's lock is its version: odd while a writer holds it. Padded so that two stripes
        // written by two threads do not share a cache line.
        class Stripe
        {
#pragma warning disable 169
            long mPad0, mPad1, mPad2, mPad3, mPad4, mPad5, mPad6;
#pragma warning restore 169
            int mVersion;
            public int Count;
#pragma warning disable 169
            long mPad7, mPad8, mPad9, mPad10, mPad11, mPad12, mPad13;
#pragma warning restore 169

            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            public int BeginRead()
            {
                int v = Volatile.Read(ref mVersion);
                return (v & 1) == 0 ? v : WaitForWriter();
            }

            int WaitForWriter()
            {
                int v;
                var spin = new SpinWait();
                for (;;) {
                    spin.SpinOnce();
                    v = Volatile.Read(ref mVersion);
                    if ((v & 1) == 0) return v;
                }
            }

            [MethodImpl(MethodImplOptions.AggressiveInlining)] public bool Unchanged(int aVersion) { return Volatile.Read(ref mVersion) == aVersion; }

            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            public void Lock()
            {
                int v = Volatile.Read(ref mVersion);
                if ((v & 1) != 0 || Interlocked.CompareExchange(ref mVersion, v + 1, v) != v) LockContended();
            }

            void LockContended()
            {
                int v;
                var spin = new SpinWait();
                for (;;) {
                    spin.SpinOnce();
                    v = Volatile.Read(ref mVersion);
                    if ((v & 1) == 0 && Interlocked.CompareExchange(ref mVersion, v + 1, v) == v) return;
                }
            }

            [MethodImpl(MethodImplOptions.AggressiveInlining)] public void Unlock() { Volatile.Write(ref mVersion, mVersion + 1); }

            // Under the lock: whether one more entry needs more slots than aCapacity.
            [MethodImpl(MethodImplOptions.AggressiveInlining)] protected bool Full(int aCapacity) { return (Count + 1) * 4 > aCapacity * 3; }
        }

        // Proxy addresses; 0 is never mapped and marks an empty slot. The slots are replaced as a whole
        // when the stripe grows; open addressing, linear probing.
        sealed class AddressSlots
        {
            public readonly ulong[] Keys;
            public readonly Mapping[] Values;
            public readonly int Mask;
            public AddressSlots(int aCapacity)
            {
                Keys = new ulong[aCapacity];
                Values = new Mapping[aCapacity];
                Mask = aCapacity - 1;
            }
        }

        sealed class AddressStripe : Stripe
        {
            public AddressSlots Table = new AddressSlots(16);

            // The mapping of aKey, or null; without a lock (a writer in between makes it read again).
            public Mapping Get(ulong aKey, ulong aHash)
            {
                for (;;) {
                    int v = BeginRead();
                    AddressSlots t = Volatile.Read(ref Table);
                    ulong[] keys = t.Keys;
                    Mapping found = null;
                    int i = Home(aHash, t.Mask);
                    for (int n = 0; n <= t.Mask; n++) {
                        ulong k = keys[i];
                        if (k == aKey) {
                            found = t.Values[i];
                            break;
                        }
                        if (k == 0) break;
                        i = (i + 1) & t.Mask;
                    }
                    if (Unchanged(v)) return found;
                }
            }

            // Under the lock: the slot of aKey, or the complement of the empty slot where it would go.
            public int Find(ulong aKey, ulong aHash)
            {
                AddressSlots t = Table;
                ulong[] keys = t.Keys;
                int i = Home(aHash, t.Mask);
                for (;;) {
                    ulong k = keys[i];
                    if (k == aKey) return i;
                    if (k == 0) return ~i;
                    i = (i + 1) & t.Mask;
                }
            }

            // Under the lock: adds aKey, which is not there, at the complement aHole that Find gave.
            public void Add(int aHole, ulong aKey, ulong aHash, Mapping aValue)
            {
                AddressSlots t = Table;
                if (!Full(t.Mask + 1)) {
                    t.Keys[~aHole] = aKey;
                    t.Values[~aHole] = aValue;
                    Count++;
                    return;
                }
                var bigger = new AddressSlots((t.Mask + 1) * 2);
                for (int j = 0; j <= t.Mask; j++)
                    if (t.Keys[j] != 0) Put(bigger, t.Keys[j], Spread(t.Keys[j]), t.Values[j]);
                Volatile.Write(ref Table, bigger);
                Put(bigger, aKey, aHash, aValue);
                Count++;
            }

            static void Put(AddressSlots aTable, ulong aKey, ulong aHash, Mapping aValue)
            {
                int i = Home(aHash, aTable.Mask);
                while (aTable.Keys[i] != 0) i = (i + 1) & aTable.Mask;
                aTable.Keys[i] = aKey;
                aTable.Values[i] = aValue;
            }

            // Under the lock: empties slot aAt, moving up the entries behind it that an empty slot
            // would hide.
            public void RemoveAt(int aAt)
            {
                AddressSlots t = Table;
                int hole = aAt, j = aAt;
                for (;;) {
                    j = (j + 1) & t.Mask;
                    ulong k = t.Keys[j];
                    if (k == 0) break;
                    if (!MovesUp(hole, j, Home(Spread(k), t.Mask))) continue;
                    t.Keys[hole] = k;
                    t.Values[hole] = t.Values[j];
                    hole = j;
                }
                t.Keys[hole] = 0;
                t.Values[hole] = null;
                Count--;
            }
        }

        // Objects by identity, whatever their own Equals says, to the mapping that answers for them;
        // null marks an empty slot. Each slot keeps its object's hash, which moving entries needs.
        sealed class ObjectSlots
        {
            public readonly object[] Keys;
            public readonly ulong[] Hashes;
            public readonly Mapping[] Values;
            public readonly int Mask;
            public ObjectSlots(int aCapacity)
            {
                Keys = new object[aCapacity];
                Hashes = new ulong[aCapacity];
                Values = new Mapping[aCapacity];
                Mask = aCapacity - 1;
            }
        }

        sealed class ObjectStripe : Stripe
        {
            public ObjectSlots Table = new ObjectSlots(16);

            // The mapping that answers for aKey, or null; without a lock, as AddressStripe.Get.
            public Mapping Get(object aKey, ulong aHash)
            {
                for (;;) {
                    int v = BeginRead();
                    ObjectSlots t = Volatile.Read(ref Table);
                    object[] keys = t.Keys;
                    Mapping found = null;
                    int i = Home(aHash, t.Mask);
                    for (int n = 0; n <= t.Mask; n++) {
                        object k = keys[i];
                        if (ReferenceEquals(k, aKey)) {
                            found = t.Values[i];
                            break;
                        }
                        if (k == null) break;
                        i = (i + 1) & t.Mask;
                    }
                    if (Unchanged(v)) return found;
                }
            }

            // Under the lock: the slot of aKey, or the complement of the empty slot where it would go.
            public int Find(object aKey, ulong aHash)
            {
                ObjectSlots t = Table;
                object[] keys = t.Keys;
                int i = Home(aHash, t.Mask);
                for (;;) {
                    object k = keys[i];
                    if (ReferenceEquals(k, aKey)) return i;
                    if (k == null) return ~i;
                    i = (i + 1) & t.Mask;
                }
            }

            // Under the lock: adds aKey, which is not there, at the complement aHole that Find gave.
            public void Add(int aHole, object aKey, ulong aHash, Mapping aValue)
            {
                ObjectSlots t = Table;
                if (!Full(t.Mask + 1)) {
                    t.Keys[~aHole] = aKey;
                    t.Hashes[~aHole] = aHash;
                    t.Values[~aHole] = aValue;
                    Count++;
                    return;
                }
                var bigger = new ObjectSlots((t.Mask + 1) * 2);
                for (int j = 0; j <= t.Mask; j++)
                    if (t.Keys[j] != null) Put(bigger, t.Keys[j], t.Hashes[j], t.Values[j]);
                Volatile.Write(ref Table, bigger);
                Put(bigger, aKey, aHash, aValue);
                Count++;
            }

            static void Put(ObjectSlots aTable, object aKey, ulong aHash, Mapping aValue)
            {
                int i = Home(aHash, aTable.Mask);
                while (aTable.Keys[i] != null) i = (i + 1) & aTable.Mask;
                aTable.Keys[i] = aKey;
                aTable.Hashes[i] = aHash;
                aTable.Values[i] = aValue;
            }

            // Under the lock: empties slot aAt, as AddressStripe.RemoveAt.
            public void RemoveAt(int aAt)
            {
                ObjectSlots t = Table;
                int hole = aAt, j = aAt;
                for (;;) {
                    j = (j + 1) & t.Mask;
                    object k = t.Keys[j];
                    if (k == null) break;
                    if (!MovesUp(hole, j, Home(t.Hashes[j], t.Mask))) continue;
                    t.Keys[hole] = k;
                    t.Hashes[hole] = t.Hashes[j];
                    t.Values[hole] = t.Values[j];
                    hole = j;
                }
                t.Keys[hole] = null;
                t.Values[hole] = null;
                Count--;
            }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)] static ulong IdentityHash(object aObj) { return Spread((uint)RuntimeHelpers.GetHashCode(aObj)); }

        static AddressStripe[] NewAddressStripes()
        {
            var a = new AddressStripe[1 << StripeBits];
            for (int i = 0; i < a.Length; i++) a[i] = new AddressStripe();
            return a;
        }

        static ObjectStripe[] NewObjectStripes()
        {
            var a = new ObjectStripe[1 << StripeBits];
            for (int i = 0; i < a.Length; i++) a[i] = new ObjectStripe();
            return a;
        }

        static readonly AddressStripe[] sByAddress = NewAddressStripes();
        static readonly ObjectStripe[] sByObject = NewObjectStripes();
        static readonly ConcurrentDictionary<ulong, object> sById = new ConcurrentDictionary<ulong, object>();
        // Ids are handed to each thread in blocks, so that a new id writes nothing shared.
        const ulong IdBlock = 1024;
        static long sIdBlocks;
        [ThreadStatic] static ulong tNextId, tIdEnd;
        // Per thread, the last target looked up by address and the last object answered by address:
        // a proxy is called many times in a row, and a builder returns itself.
        [ThreadStatic] static Mapping tTarget;
        [ThreadStatic] static Mapping tResult;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static Mapping Lookup(ulong aAddress)
        {
            ulong h = Spread(aAddress);
            return sByAddress[StripeOf(h)].Get(aAddress, h);
        }

        // Adds aObj under aAddress. An address that is still mapped belongs to a proxy whose release
        // never arrived; the native side has reused the memory, so the new object replaces the old one.
        public static void Map(ulong aAddress, object aObj)
        {
            if (aAddress == 0) throw new ArgumentException("A native object address of 0 cannot be mapped.");
            var m = new Mapping(aAddress, aObj);
            if (aObj != null) Attach(m, aObj);
            ulong h = Spread(aAddress);
            AddressStripe s = sByAddress[StripeOf(h)];
            Mapping old = null;
            s.Lock();
            int at = s.Find(aAddress, h);
            if (at >= 0) {
                old = s.Table.Values[at];
                s.Table.Values[at] = m;
                s.Unlock();
            } else {
                try {
                    s.Add(at, aAddress, h, m);
                } finally {
                    s.Unlock();
                }
            }
            if (old != null) Forget(old);
        }

        public static void Unmap(ulong aAddress)
        {
            ulong h = Spread(aAddress);
            AddressStripe s = sByAddress[StripeOf(h)];
            s.Lock();
            int at = s.Find(aAddress, h);
            Mapping old = null;
            if (at >= 0) {
                old = s.Table.Values[at];
                s.RemoveAt(at);
            }
            s.Unlock();
            if (old == null)
                throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                                 aAddress.ToString("X") + ".");
            Forget(old);
        }

        // Appends a new mapping to aObj's proxies.
        static void Attach(Mapping aNew, object aObj)
        {
            ulong h = IdentityHash(aObj);
            ObjectStripe s = sByObject[StripeOf(h)];
            s.Lock();
            try {
                int at = s.Find(aObj, h);
                if (at < 0) {
                    aNew.Last = aNew;
                    s.Add(at, aObj, h, aNew);
                } else {
                    Mapping first = s.Table.Values[at];
                    aNew.Prev = first.Last;
                    first.Last.Next = aNew;
                    first.Last = aNew;
                }
            } finally {
                s.Unlock();
            }
        }

        // Undoes a mapping that has been taken out of the address map. If it answered for its object,
        // the proxy mapped next after it answers from now on.
        static void Forget(Mapping aOld)
        {
            // Only the one who took the mapping out of the address map gets here, once.
            object obj = aOld.Target;
            aOld.Release();
            // The release comes before the look at Subscribed, which Events.Subscribe pairs with: the
            // stripe's lock is a full fence.
            if (obj == null) Thread.MemoryBarrier();
            else {
                ulong h = IdentityHash(obj);
                ObjectStripe s = sByObject[StripeOf(h)];
                s.Lock();
                int at = s.Find(obj, h);
                if (at >= 0) {
                    Mapping first = s.Table.Values[at];
                    if (aOld.Prev != null) {
                        aOld.Prev.Next = aOld.Next;
                        if (aOld.Next != null) aOld.Next.Prev = aOld.Prev;
                        else first.Last = aOld.Prev;
                    } else if (aOld.Next != null) {
                        Mapping next = aOld.Next;
                        next.Prev = null;
                        next.Last = aOld.Last;
                        s.Table.Values[at] = next;
                    } else {
                        s.RemoveAt(at);
                    }
                }
                aOld.Prev = aOld.Next = aOld.Last = null;
                s.Unlock();
            }
            if (aOld.Subscribed) Events.DropFor(aOld.Address);
        }

        // The mapping of aAddress; throws when it has none.
        public static Mapping Find(ulong aAddress)
        {
            Mapping m = tTarget;
            if (m != null && m.Address == aAddress && m.Target != null) return m;
            m = Lookup(aAddress);
            if (m == null)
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
                m = Lookup(aAddress);
                if (m == null)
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
            return Lookup(aAddress) != null;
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
            if (aObj == null) return null;
            ulong h = IdentityHash(aObj);
            m = sByObject[StripeOf(h)].Get(aObj, h);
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
            Mapping m = Lookup(aAddress);
            if (m == null || !ReferenceEquals(m.Target, aTarget)) return false;
            m.Subscribed = true;
            Thread.MemoryBarrier(); // pairs with Forget: either it sees the mark or this sees the release
            return m.Target != null;
        }

        public static int Count
        {
            get {
                int n = 0;
                foreach (AddressStripe s in sByAddress) n += Volatile.Read(ref s.Count);
                return n;
            }
        }
        public static int PendingIds { get { return sById.Count; } }
    }
}
