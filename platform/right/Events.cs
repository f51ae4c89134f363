// .NET events of mapped objects, forwarded to the native callback through the middle library.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Reflection.Emit;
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
            public EventKind Kind;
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
            EventKind kind = KindOf(aTarget.GetType(), aEventName);
            var fwd = new EventForwarder(aAddress, aIndex);
            Delegate handler = kind.Bind(fwd);
            Subscription old;
            lock (sLock) {
                Dictionary<string, Subscription> byName;
                if (!sSubs.TryGetValue(aAddress, out byName)) {
                    sSubs[aAddress] = byName = new Dictionary<string, Subscription>();
                    sSubscribed = sSubs.Count;
                }
                if (byName.TryGetValue(aEventName, out old)) {
                    old.Forwarder.Alive = false;
                    Remove(old);
                }
                kind.Add(aTarget, handler);
                byName[aEventName] = new Subscription { Target = aTarget, Kind = kind, Handler = handler, Forwarder = fwd };
            }
            // A delivery of the replaced handler that is on its way on another thread has ended when this
            // returns: a release of the proxy, which waits only for the handlers it finds, cannot be
            // overtaken by it. Outside the table's lock, as in DropFor.
            if (old != null) old.Forwarder.Stop();
            // A release drops the subscriptions of its address only when it finds this mark; a release
            // that came first, or an address that names another object by now, is caught here.
            if (!ObjectTable.MarkSubscribed(aAddress, aTarget)) DropFor(aAddress);
        }

        static void Remove(Subscription aSub)
        {
            aSub.Kind.Remove(aSub.Target, aSub.Handler);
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

        // What every subscription to one event of one type uses: the binder of its delegate type, which
        // makes a handler over a forwarder of the subscription's own, and the event's add and remove
        // accessors as typed calls (through EventInfo each would be a reflection call).
        sealed class EventKind
        {
            public Func<EventForwarder, Delegate> Bind;
            public Action<object, Delegate> Add;
            public Action<object, Delegate> Remove;
        }

        // Made at the first subscription and kept. A handler compiled for each subscription would cost
        // tens of microseconds each time, and Mono keeps what a compilation makes until a thread attaches
        // or leaves: a thread that subscribes again and again would grow without bound. The look-up of
        // the event and its accessors are kept too, as they cost more than the rest of a subscription.
        // The tables are guarded by sKinds; the forwarding methods are kept for as long as the binders
        // that hold their code's address.
        static readonly Dictionary<Type, Dictionary<string, EventKind>> sKinds = new Dictionary<Type, Dictionary<string, EventKind>>();
        static readonly Dictionary<Type, Func<EventForwarder, Delegate>> sBinders = new Dictionary<Type, Func<EventForwarder, Delegate>>();
        static readonly List<DynamicMethod> sKeptForwarders = new List<DynamicMethod>();

        static EventKind KindOf(Type aType, string aEventName)
        {
            lock (sKinds) {
                Dictionary<string, EventKind> byName;
                EventKind kind;
                if (sKinds.TryGetValue(aType, out byName) && byName.TryGetValue(aEventName, out kind)) return kind;
                EventInfo ev = aType.GetEvent(aEventName, BindingFlags.Public | BindingFlags.Instance);
                if (ev == null) throw new MemberNotFoundException("Event " + aType.FullName + "." + aEventName + " does not exist.");
                // Events of one delegate type share its binder, whatever type declares them.
                Func<EventForwarder, Delegate> bind;
                if (!sBinders.TryGetValue(ev.EventHandlerType, out bind))
                    sBinders[ev.EventHandlerType] = bind = MakeBinder(ev.EventHandlerType);
                kind = new EventKind {
                    Bind = bind,
                    Add = MakeAccessor(ev, ev.GetAddMethod(true), ev.AddEventHandler),
                    Remove = MakeAccessor(ev, ev.GetRemoveMethod(true), ev.RemoveEventHandler)
                };
                if (byName == null) sKinds[aType] = byName = new Dictionary<string, EventKind>();
                byName[aEventName] = kind;
                return kind;
            }
        }

        // A static method with the forwarder first and then the delegate's own parameters: it hands
        // the arguments to Fire as objects (a by-reference argument as the value it refers to) and
        // returns the default of the delegate's result type.
        static DynamicMethod MakeForwarder(Type aDelegateType)
        {
            MethodInfo invoke = aDelegateType.GetMethod("Invoke");
            ParameterInfo[] ps = invoke.GetParameters();
            Type result = invoke.ReturnType;
            var types = new Type[ps.Length + 1];
            types[0] = typeof(EventForwarder);
            for (int i = 0; i < ps.Length; i++) {
                Type t = ps[i].ParameterType;
                Type value = t.IsByRef ? t.GetElementType() : t;
                // A pointer has no object to stand for it, and a stack-only type cannot be boxed.
                if (value.IsPointer || value.IsByRefLike)
                    throw Unforwardable(aDelegateType, "parameter " + ps[i].Name + " is of type " + t.FullName);
                types[i + 1] = t;
            }
            if (result.IsByRef || result.IsPointer || result.IsByRefLike)
                throw Unforwardable(aDelegateType, "it returns " + result.FullName);
            // Owned by EventForwarder and with visibility checks skipped: the delegate and its
            // parameter types need not be public.
            var method = new DynamicMethod("Forward", result, types, typeof(EventForwarder), true);
            ILGenerator il = method.GetILGenerator();
            il.Emit(OpCodes.Ldarg_0);
            il.Emit(OpCodes.Ldc_I4, ps.Length);
            il.Emit(OpCodes.Newarr, typeof(object));
            for (int i = 0; i < ps.Length; i++) {
                il.Emit(OpCodes.Dup);
                il.Emit(OpCodes.Ldc_I4, i);
                il.Emit(OpCodes.Ldarg, (short)(i + 1));
                Type t = ps[i].ParameterType;
                if (t.IsByRef) {
                    t = t.GetElementType();
                    il.Emit(OpCodes.Ldobj, t);
                }
                if (t.IsValueType) il.Emit(OpCodes.Box, t);
                il.Emit(OpCodes.Stelem_Ref);
            }
            il.Emit(OpCodes.Call, EventForwarder.FireMethod);
            // A local starts out as the default of its type.
            if (result != typeof(void)) il.Emit(OpCodes.Ldloc, il.DeclareLocal(result));
            il.Emit(OpCodes.Ret);
            return method;
        }

        // The handler's delegate made straight from the forwarding method's code, as a delegate of a
        // method named in IL is made: binding it with DynamicMethod.CreateDelegate would check the whole
        // signature again for every subscription, at several times the cost. Where the runtime does not
        // hand out the code's address, each subscription binds it that way all the same.
        static Func<EventForwarder, Delegate> MakeBinder(Type aDelegateType)
        {
            DynamicMethod forward = MakeForwarder(aDelegateType);
            // The first binding compiles the method, and checks its signature against the delegate's.
            Delegate first = forward.CreateDelegate(aDelegateType, new EventForwarder(0, 0));
            IntPtr code;
            try {
                code = first.Method.MethodHandle.GetFunctionPointer();
            } catch (Exception) {
                code = IntPtr.Zero;
            }
            ConstructorInfo make = aDelegateType.GetConstructor(new[] { typeof(object), typeof(IntPtr) });
            if (code == IntPtr.Zero || make == null)
                return aFwd => forward.CreateDelegate(aDelegateType, aFwd);
            var binder = new DynamicMethod("Bind", typeof(Delegate), new[] { typeof(EventForwarder) }, typeof(EventForwarder), true);
            ILGenerator il = binder.GetILGenerator();
            il.Emit(OpCodes.Ldarg_0);
            il.Emit(OpCodes.Ldc_I8, code.ToInt64());
            il.Emit(OpCodes.Conv_I);
            il.Emit(OpCodes.Newobj, make);
            il.Emit(OpCodes.Ret);
            sKeptForwarders.Add(forward);
            return (Func<EventForwarder, Delegate>)binder.CreateDelegate(typeof(Func<EventForwarder, Delegate>));
        }

        // The event's add or remove accessor called as (target, handler). An event of a value type goes
        // through reflection, which changes the boxed value itself, as before.
        static Action<object, Delegate> MakeAccessor(EventInfo aEvent, MethodInfo aAccessor, Action<object, Delegate> aReflected)
        {
            Type owner = aAccessor == null ? null : aAccessor.DeclaringType;
            if (owner == null || owner.IsValueType || aAccessor.IsStatic) return aReflected;
            var method = new DynamicMethod(aAccessor.Name, typeof(void), new[] { typeof(object), typeof(Delegate) }, typeof(EventForwarder), true);
            ILGenerator il = method.GetILGenerator();
            il.Emit(OpCodes.Ldarg_0);
            il.Emit(OpCodes.Castclass, owner);
            il.Emit(OpCodes.Ldarg_1);
            il.Emit(OpCodes.Castclass, aEvent.EventHandlerType);
            il.Emit(aAccessor.IsVirtual ? OpCodes.Callvirt : OpCodes.Call, aAccessor);
            il.Emit(OpCodes.Ret);
            return (Action<object, Delegate>)method.CreateDelegate(typeof(Action<object, Delegate>));
        }

        static NotSupportedException Unforwardable(Type aDelegateType, string aWhy)
        {
            return new NotSupportedException("The events of delegate type " + aDelegateType.FullName + " cannot be forwarded: " + aWhy + ".");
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
