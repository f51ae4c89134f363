// Tiny managed helpers for the benchmark's direct calls where mscorlib has no method of its own.
using System;
using System.Threading;

namespace Oxbrel.Duvolen.Bench
{
    public static class Getters
    {
        // Type.Delimiter is a field: a field read has no method that a thunk or runtime_invoke could call.
        public static char Delimiter()
        {
            return Type.Delimiter;
        }
    }

    // The event source of the subscription row: the bridge subscribes to Changed through a proxy, the
    // direct calls add and remove a delegate of their own.
    public class Source
    {
        public delegate void ChangedHandler(int aValue, string aText);
        public event ChangedHandler Changed;

        // Raises Changed once on the calling thread.
        public void Raise(int aValue)
        {
            ChangedHandler h = Changed;
            if (h != null) h(aValue, "raised");
        }
    }

    public sealed class Listener
    {
        public int Seen;
        public void OnChanged(int aValue, string aText) { Seen++; }
    }

    public static class Subscriptions
    {
        // What a subscription and its release come to in C#: a handler bound to a target of its own,
        // added to the event and removed again.
        public static void AddRemove(Source aSource)
        {
            Source.ChangedHandler h = new Listener().OnChanged;
            aSource.Changed += h;
            aSource.Changed -= h;
        }
    }

    // For the load program: a .NET thread of its own that raises Changed on the source it is pointed
    // at, again and again, until it is stopped; pointed at none, it waits.
    public sealed class Raiser
    {
        Source mSource;
        volatile bool mStop;
        readonly Thread mThread;
        long mRaised;
        long mFailed;

        // Raises whose native handler failed.
        public long Failed { get { return Interlocked.Read(ref mFailed); } }

        public Raiser()
        {
            mThread = new Thread(Run);
            mThread.Start();
        }

        // Takes an object, so that its signature ID is a fixed one; any other object stops the raises.
        public void Point(object aSource) { Volatile.Write(ref mSource, aSource as Source); }

        public long Stop()
        {
            mStop = true;
            mThread.Join();
            return Interlocked.Read(ref mRaised);
        }

        void Run()
        {
            int n = 0;
            while (!mStop) {
                Source s = Volatile.Read(ref mSource);
                if (s == null) { Thread.Sleep(1); continue; }
                try {
                    s.Raise(n++);
                    Interlocked.Increment(ref mRaised);
                } catch (Exception) {
                    Interlocked.Increment(ref mFailed);
                }
                if (n % 16 == 0) Thread.Sleep(1);
            }
        }
    }
}
