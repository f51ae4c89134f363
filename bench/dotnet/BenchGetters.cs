// Tiny managed getters for the benchmark's direct calls where mscorlib has no method of its own.
using System;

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
}
