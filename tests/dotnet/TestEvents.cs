// Test fixture assembly: raises events from .NET threads of its own and of delegates of several shapes, fails on
// request, and offers members of each kind.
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

namespace DuvolenTest
{
    // Events of delegates of several shapes. Each Raise method raises its event once on the calling
    // thread and answers with what the handler returned, and with what the by-reference arguments hold
    // after it.
    public class Shapes
    {
        public delegate long Measured(ref int aCount, out string aText, double aScale);
        public event Measured Measure;
        public string RaiseMeasure(int aCount)
        {
            Measured h = Measure;
            int count = aCount;
            string text = "before";
            long result = h != null ? h(ref count, out text, 0.5) : -1;
            return result + " " + count + " " + text;
        }

        public event Func<Tally, DayOfWeek, Tally> Step;
        public int RaiseStep(int n)
        {
            Func<Tally, DayOfWeek, Tally> h = Step;
            return h != null ? h(new Tally { Count = n }, DayOfWeek.Friday).Count : -1;
        }

        public event Func<char, bool> Ask;
        public bool RaiseAsk(char c)
        {
            Func<char, bool> h = Ask;
            return h != null && h(c);
        }

        public event Action Bare;
        public void RaiseBare()
        {
            Action h = Bare;
            if (h != null) h();
        }

        // A delegate and an argument type that only this assembly sees, on an object of a class that only
        // it sees.
        internal struct Secret { public int Value; }
        internal class Hidden
        {
            public delegate void Told(Secret aSecret, int aValue);
            public event Told Tell;
            public void Raise(int n)
            {
                Told h = Tell;
                if (h != null) h(new Secret { Value = n }, n);
            }
        }
        public static object MakeHidden() { return new Hidden(); }

        // Delegates whose arguments have no object to stand for them: subscribing fails, so nothing
        // raises them.
#pragma warning disable 67
        public unsafe delegate void Pointed(int* aValue);
        public event Pointed Point;
        public delegate void Spanned(Span<int> aItems);
        public event Spanned Spans;
#pragma warning restore 67
    }
}
