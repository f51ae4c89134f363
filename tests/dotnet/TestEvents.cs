// Test fixture assembly: raises events from .NET threads of its own, fails on request, and offers members of each kind.
using System;
using System.Threading;

namespace DuvolenTest
{
    public class Ticker
    {
        public delegate void TickHandler(int n, string text);
        public event TickHandler Tick;
        Thread mThread;
        int mRaised;

        // Raises Tick aCount times on a new .NET thread, pausing aPauseMs between ticks.
        public void Start(int aCount, int aPauseMs)
        {
            mThread = new Thread(() => {
                for (int i = 0; i < aCount; i++) {
                    TickHandler h = Tick;
                    if (h != null) { h(i, "tick " + i); Interlocked.Increment(ref mRaised); }
                    if (aPauseMs > 0) Thread.Sleep(aPauseMs);
                }
            });
            mThread.Start();
        }

        public int Join() { mThread.Join(); return mRaised; }

        // Raises one event on the calling thread; what the handler throws reaches the caller.
        public void RaiseHere(int n) { TickHandler h = Tick; if (h != null) h(n, "here"); }

        // A full collection. (Not GC.WaitForPendingFinalizers: Mono 6.8 can leave two threads waiting in
        // it for ever when they call it at the same time.)
        public static void Collect() { GC.Collect(); }

        public static string Nested(string a) { return new InvalidOperationException("outer", new ArgumentException(a)).ToString(); }

        public static void ThrowNested() { throw new InvalidOperationException("outer", new ArgumentException("inner")); }

        // Member with a parameter list outside the fixed signature table.
        public static string Join3(string a, string b, string c) { return a + b + c; }
        public static string Join3(string a, int b, string c) { return a + b + c; }

        public string Label;
        public static int Seven { get { return 7; } }
        public static int Counter;
        public const int Fixed = 3;
    }

    // A value type whose members change it: calls on a mapped value change that value itself.
    public struct Tally
    {
        public int Count;
        public void Add(int n) { Count += n; }
        public int Total { get { return Count; } set { Count = value; } }
    }
}
