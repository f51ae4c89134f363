// .NET events of mapped objects, forwarded to the native callback through the middle library.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Linq.Expressions;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

namespace Oxbrel.Duvolen.Right
{
    // What a native event handler raised, thrown where the .NET event was raised.
    public class NativeHandlerException : Exception
    {
        public NativeHandlerException(string aMessage) : base(aMessage) {}
    }

    // The middle library's function that calls the native callback inside a C++ handler. It returns 0,
    // or non-zero with the handler's error text (UTF-8, zero-terminated) in aError.
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate int RaiseEventProc(ulong aCallback, ulong aObject, int aEventIndex, IntPtr aData, int aSize,
                                       IntPtr aError, int aErrorCapacity);

    public sealed class EventForwarder
    {
        public readonly ulong Address;
        public readonly int Index;
        public volatile bool Alive = true;

        public EventForwarder(ulong aAddress, int aIndex)
        {
            Address = aAddress;
            Index = aIndex;
        }

        public static readonly MethodInfo FireMethod = typeof(EventForwarder).GetMethod("Fire");

        // Called by the event's delegate with the event's arguments. A delivery holds the forwarder's
        // lock, and the release of the proxy takes it too: once the release has returned, no event
        // of this subscription is on its way to the proxy on any thread.
        public void Fire(object[] aArgs)
        {
            lock (this) {
                if (!Alive) return;
                var w = new WireWriter();
                w.Tag1(Tag.List);
                foreach (object a in aArgs) Values.Write(w, a);
                w.Tag1(Tag.End);
                w.Tag1(Tag.End);
                Events.Deliver(Address, Index, w);
            }
        }

        // Stops the subscription; waits for a delivery in progress on another thread (the lock is
        // re-entrant, so a handler that releases its own proxy does not wait for itself).
        public void Stop()
        {
            lock (this) Alive = false;
        }
    }

    public static class Events
    {
        sealed class Subscription
        {
            public object Target;
            public EventInfo Event;
            public Delegate Handler;
            public EventForwarder Forwarder;
        }

        static readonly object sLock = new object();
        static readonly Dictionary<ulong, Dictionary<string, Subscription>> sSubs =
            new Dictionary<ulong, Dictionary<string, Subscription>>();
        // The number of addresses in sSubs, changed under sLock: a release of a proxy without
        // subscriptions (nearly every release) reads it and takes no lock.
        static volatile int sSubscribed;
        // The middle library's raiser; its delegate is made at the first event, not at start-up.
        static IntPtr sRaiserAddress;
        static RaiseEventProc sRaiser;
        static ulong sCallback;

        public static void SetRaiser(IntPtr aRaiser)
        {
            sRaiser = null;
            sRaiserAddress = aRaiser;
        }

        static RaiseEventProc Raiser()
        {
            RaiseEventProc raiser = sRaiser;
            if (raiser == null && sRaiserAddress != IntPtr.Zero)
                sRaiser = raiser = (RaiseEventProc)Marshal.GetDelegateForFunctionPointer(sRaiserAddress, typeof(RaiseEventProc));
            return raiser;
        }
        public static void SetCallback(IntPtr aCallback) { sCallback = (ulong)aCallback.ToInt64(); }

        // One handler per proxy and event: subscribing again replaces the earlier one.
        public static void Subscribe(ulong aAddress, object aTarget, string aEventName, int aIndex)
        {
            EventInfo ev = aTarget.GetType().GetEvent(aEventName, BindingFlags.Public | BindingFlags.Instance);
            if (ev == null) throw new MemberNotFoundException("Event " + aTarget.GetType().FullName + "." + aEventName + " does not exist.");
            var fwd = new EventForwarder(aAddress, aIndex);
            Delegate handler = MakeHandler(ev.EventHandlerType, fwd);
            lock (sLock) {
                Dictionary<string, Subscription> byName;
                if (!sSubs.TryGetValue(aAddress, out byName)) {
                    sSubs[aAddress] = byName = new Dictionary<string, Subscription>();
                    sSubscribed = sSubs.Count;
                }
                Subscription old;
                if (byName.TryGetValue(aEventName, out old)) {
                    old.Forwarder.Alive = false;
                    Remove(old);
                }
                ev.AddEventHandler(aTarget, handler);
                byName[aEventName] = new Subscription { Target = aTarget, Event = ev, Handler = handler, Forwarder = fwd };
            }
            // A release drops the subscriptions of its address only when it finds this mark; a release
            // that came first, or an address that names another object by now, is caught here.
            if (!ObjectTable.MarkSubscribed(aAddress, aTarget)) DropFor(aAddress);
        }

        static void Remove(Subscription aSub)
        {
            aSub.Event.RemoveEventHandler(aSub.Target, aSub.Handler);
        }

        // After the proxy's release no event reaches its address again, also not one already in flight.
        public static void DropFor(ulong aAddress)
        {
            if (sSubscribed == 0) return;
            Dictionary<string, Subscription> byName;
            lock (sLock) {
                if (!sSubs.TryGetValue(aAddress, out byName)) return;
                sSubs.Remove(aAddress);
                sSubscribed = sSubs.Count;
            }
            // Outside the table's lock: waiting for a delivery must not hold up other subscriptions.
            foreach (Subscription s in byName.Values) {
                s.Forwarder.Stop();
                try { Remove(s); } catch (Exception) {}
            }
        }

        public static int Count { get { lock (sLock) return sSubs.Values.Sum(d => d.Count); } }

        static Delegate MakeHandler(Type aDelegateType, EventForwarder aFwd)
        {
            MethodInfo invoke = aDelegateType.GetMethod("Invoke");
            ParameterExpression[] ps = invoke.GetParameters().Select(p => Expression.Parameter(p.ParameterType, p.Name)).ToArray();
            Expression args = Expression.NewArrayInit(typeof(object), ps.Select(p => (Expression)Expression.Convert(p, typeof(object))));
            Expression body = Expression.Call(Expression.Constant(aFwd), EventForwarder.FireMethod, args);
            if (invoke.ReturnType != typeof(void)) body = Expression.Block(body, Expression.Default(invoke.ReturnType));
            return Expression.Lambda(aDelegateType, body, ps).Compile();
        }

        public static unsafe void Deliver(ulong aAddress, int aIndex, WireWriter aBlock)
        {
            RaiseEventProc raiser = Raiser();
            ulong cb = sCallback;
            if (raiser == null || cb == 0)
                throw new InvalidOperationException("No native event callback has been announced with \"SetEventHandler\".");
            const int cap = 4096;
            byte* err = stackalloc byte[cap];
            int rc;
            // The block lies in native memory of its own for the whole call, whatever the handler does.
            IntPtr data = Marshal.AllocHGlobal(aBlock.Length);
            try {
                Marshal.Copy(aBlock.Buffer, 0, data, aBlock.Length);
                rc = raiser(cb, aAddress, aIndex, data, aBlock.Length, (IntPtr)err, cap);
            } finally {
                Marshal.FreeHGlobal(data);
            }
            GC.KeepAlive(raiser);
            if (rc != 0) {
                int n = 0;
                while (n < cap && err[n] != 0) n++;
                throw new NativeHandlerException(Encoding.UTF8.GetString(err, n));
            }
        }
    }
}
