// Reader and writer of the bridge's tagged byte format, as the .NET side sees it.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Text;

namespace Oxbrel.Duvolen.Right
{
    // Tag values of the format; every item begins with one of them.
    public static class Tag
    {
        public const byte End = 0, UInt8 = 1, Int16 = 2, UInt16 = 3, Int32 = 4, UInt32 = 5, Int64 = 6,
                          UInt64 = 7, Int8 = 8, Single = 100, Double = 101, Decimal = 102, String = 200,
                          Pointer = 201, ObjectRef = 202, Char = 203, Boolean = 204, List = 205,
                          NetObject = 206, Null = 207, UnsignedPointer = 208;

        public static string Name(byte aTag)
        {
            switch (aTag) {
            case End: return "dtEnd";
            case UInt8: return "dtUInt8";
            case Int16: return "dtInt16";
            case UInt16: return "dtUInt16";
            case Int32: return "dtInt32";
            case UInt32: return "dtUInt32";
            case Int64: return "dtInt64";
            case UInt64: return "dtUInt64";
            case Int8: return "dtInt8";
            case Single: return "dtSingle";
            case Double: return "dtDouble";
            case Decimal: return "dtDecimal";
            case String: return "dtString";
            case Pointer: return "dtPointer";
            case ObjectRef: return "dtObjectRef";
            case Char: return "dtChar";
            case Boolean: return "dtBoolean";
            case List: return "dtList";
            case NetObject: return "dtNetObject";
            case Null: return "dtNull";
            case UnsignedPointer: return "dtUnsignedPointer";
            default: return "unknown tag " + aTag.ToString(CultureInfo.InvariantCulture);
            }
        }
    }

    // A request or block that does not follow the format.
    public class WireFormatException : Exception
    {
        public WireFormatException(string aMessage) : base(aMessage) {}
    }

    // Numbers travel as text in the culture of the process, which Mono takes from LC_ALL, then LANG
    // (it ignores LC_NUMERIC), just as the native side does. Round-trip formats keep every bit of the value.
    public static class NumberText
    {
        static NumberFormatInfo Format { get { return CultureInfo.CurrentCulture.NumberFormat; } }

        public static string FromDouble(double aValue)
        {
            if (double.IsNaN(aValue)) return "NAN";
            if (double.IsPositiveInfinity(aValue)) return "INF";
            if (double.IsNegativeInfinity(aValue)) return "-INF";
            return aValue.ToString("R", Format);
        }

        public static string FromSingle(float aValue)
        {
            if (float.IsNaN(aValue) || float.IsInfinity(aValue)) return FromDouble(aValue);
            return aValue.ToString("R", Format);
        }

        public static string FromDecimal(decimal aValue) { return aValue.ToString(Format); }

        static bool Special(string aText, out double aValue)
        {
            string t = aText.Trim().ToUpperInvariant();
            if (t == "NAN") { aValue = double.NaN; return true; }
            if (t == "INF" || t == "+INF" || t == "INFINITY") { aValue = double.PositiveInfinity; return true; }
            if (t == "-INF" || t == "-INFINITY") { aValue = double.NegativeInfinity; return true; }
            aValue = 0;
            return false;
        }

        public static double ToDouble(string aText)
        {
            double v;
            if (Special(aText, out v)) return v;
            if (double.TryParse(aText, NumberStyles.Float, Format, out v)) return v;
            throw new FormatException("'" + aText + "' is not a number in the current culture.");
        }

        public static float ToSingle(string aText) { return (float)ToDouble(aText); }

        public static decimal ToDecimal(string aText)
        {
            decimal v;
            if (decimal.TryParse(aText, NumberStyles.Float, Format, out v)) return v;
            // Values beyond the decimal range (or written in scientific notation far outside it).
            throw new OverflowException("'" + aText + "' does not fit in System.Decimal.");
        }
    }

    // Reads items from a native buffer in place; every read checks the remaining length first.
    // The first bytes of a kept request as words of 8 bytes, each compared at once with the same bytes of
    // a later block; the last word overlaps the one before it where the length is no multiple of 8. The
    // 8 bytes at the skipped position (a proxy address) are masked out.
    public unsafe sealed class HeadPattern
    {
        public readonly int Length;
        // Word j at 2j, its mask at 2j + 1: one array, walked through one pointer without a bounds check
        // per word.
        public readonly ulong[] Pairs;
        public readonly int WordCount;
        readonly byte[] mBytes;
        readonly int mSkip;

        public HeadPattern(byte[] aHead, int aSkip)
        {
            mBytes = aHead;
            mSkip = aSkip;
            Length = aHead.Length;
            int count = Length < 8 ? 0 : (Length + 7) / 8;
            WordCount = count;
            Pairs = new ulong[2 * count];
            for (int j = 0; j < count; j++) {
                int at = j == count - 1 ? Length - 8 : 8 * j;
                var mask = new byte[8];
                for (int i = 0; i < 8; i++) mask[i] = aSkip >= 0 && at + i >= aSkip && at + i < aSkip + 8 ? (byte)0 : (byte)0xFF;
                fixed (byte* w = &aHead[at], m = mask) {
                    Pairs[2 * j] = *(ulong*)w & *(ulong*)m;
                    Pairs[2 * j + 1] = *(ulong*)m;
                }
            }
        }

        // For a head shorter than a word: byte by byte.
        public bool SameShortHead(byte* aBlock)
        {
            for (int i = 0; i < Length; i++)
                if ((mSkip < 0 || i < mSkip || i >= mSkip + 8) && aBlock[i] != mBytes[i]) return false;
            return true;
        }
    }

    public unsafe sealed class WireReader
    {
        byte* mBase;
        int mLength;
        int mPos;
        CachedName[] mNames; // this thread's name cache, fetched once per reader

        public WireReader(IntPtr aData, int aLength) { Reset(aData, aLength); }

        // Points a reader that a thread keeps at the next block.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Reset(IntPtr aData, int aLength)
        {
            if (aLength < 0 || (aData == IntPtr.Zero && aLength > 0)) BadBlock(aLength);
            mBase = (byte*)aData;
            mLength = aLength;
            mPos = 0;
        }

        static void BadBlock(int aLength)
        {
            if (aLength < 0) throw new WireFormatException("Negative block length " + aLength + ".");
            throw new WireFormatException("Block without data.");
        }

        // Lets go of the block; the reader reads nothing until the next Reset.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Clear()
        {
            mBase = null;
            mLength = 0;
            mPos = 0;
        }

        public int Position { get { return mPos; } }

        // The first aCount bytes of the block, to be found again at the start of later blocks apart from
        // the 8 bytes at aSkip (or -1 for none).
        public HeadPattern Head(int aCount, int aSkip)
        {
            var head = new byte[aCount];
            for (int i = 0; i < aCount; i++) head[i] = mBase[i];
            return new HeadPattern(head, aSkip);
        }

        // True when the block begins with aHead's bytes and has more after them; the reader then stands
        // right behind them. Compared in words, the last one first (a member's name and signature come last
        // and differ first), then the others from the start.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public bool SkipHead(HeadPattern aHead)
        {
            int n = aHead.Length;
            if (n >= mLength) return false;
            if (n < 8) {
                if (!aHead.SameShortHead(mBase)) return false;
            } else {
                fixed (ulong* p = aHead.Pairs) {
                    ulong* last = p + 2 * (aHead.WordCount - 1);
                    if (((*(ulong*)(mBase + n - 8) ^ last[0]) & last[1]) != 0) return false;
                    ulong* b = (ulong*)mBase;
                    for (ulong* q = p; q < last; q += 2, b++)
                        if (((*b ^ q[0]) & q[1]) != 0) return false;
                }
            }
            mPos = n;
            return true;
        }

        // The 8-byte payload at aAt of the block (a proxy address within a matched head).
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public ulong UInt64At(int aAt)
        {
            if (aAt < 0 || aAt > mLength - 8) Truncated(8);
            return Raw64(mBase + aAt);
        }

        // The end item of the request, and nothing after it.
        public void EndOfRequest()
        {
            Expect(Tag.End);
            if (Remaining != 0)
                throw new WireFormatException(Remaining + " unexpected bytes follow the end of the request.");
        }

        // Back to an earlier position, to read the same items again.
        public void Rewind(int aPosition)
        {
            if (aPosition < 0 || aPosition > mLength) throw new ArgumentOutOfRangeException("aPosition");
            mPos = aPosition;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static uint Raw32(byte* p)
        {
            return BitConverter.IsLittleEndian ? *(uint*)p : (uint)(p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24));
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static ulong Raw64(byte* p) { return Raw32(p) | ((ulong)Raw32(p + 4) << 32); }

        // The typed readers of the kept call path. Each takes the next item only when it carries
        // exactly its type and is complete; otherwise it returns false and the reader stays where it
        // was, so that the general path reads the same items again and answers as it always does.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        bool Next(byte aTag, int aPayload)
        {
            return mLength - mPos > aPayload && mBase[mPos] == aTag;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public bool TakeTag(byte aTag)
        {
            if (!Next(aTag, 0)) return false;
            mPos++;
            return true;
        }

        // The end of the argument list and of the request, and nothing after them.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public bool TakeEnds()
        {
            if (mLength - mPos != 2 || mBase[mPos] != Tag.End || mBase[mPos + 1] != Tag.End) return false;
            mPos += 2;
            return true;
        }

        // The end of the request and nothing after it.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public bool TakeEnd()
        {
            if (mLength - mPos != 1 || mBase[mPos] != Tag.End) return false;
            mPos++;
            return true;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public bool TakeInt32(out int aValue)
        {
            if (!Next(Tag.Int32, 4)) { aValue = 0; return false; }
            aValue = (int)Raw32(mBase + mPos + 1);
            mPos += 5;
            return true;
        }

        public bool TakeUInt32(out uint aValue)
        {
            if (!Next(Tag.UInt32, 4)) { aValue = 0; return false; }
            aValue = Raw32(mBase + mPos + 1);
            mPos += 5;
            return true;
        }

        public bool TakeInt64(out long aValue)
        {
            if (!Next(Tag.Int64, 8)) { aValue = 0; return false; }
            aValue = (long)Raw64(mBase + mPos + 1);
            mPos += 9;
            return true;
        }

        public bool TakeUInt64(out ulong aValue)
        {
            if (!Next(Tag.UInt64, 8)) { aValue = 0; return false; }
            aValue = Raw64(mBase + mPos + 1);
            mPos += 9;
            return true;
        }

        public bool TakeIntPtr(out IntPtr aValue)
        {
            if (!Next(Tag.Pointer, 8) && !Next(Tag.UnsignedPointer, 8)) { aValue = IntPtr.Zero; return false; }
            aValue = new IntPtr((long)Raw64(mBase + mPos + 1));
            mPos += 9;
            return true;
        }

        public bool TakeInt16(out short aValue)
        {
            if (!Next(Tag.Int16, 2)) { aValue = 0; return false; }
            aValue = (short)(mBase[mPos + 1] | (mBase[mPos + 2] << 8));
            mPos += 3;
            return true;
        }

        public bool TakeUInt16(out ushort aValue)
        {
            if (!Next(Tag.UInt16, 2)) { aValue = 0; return false; }
            aValue = (ushort)(mBase[mPos + 1] | (mBase[mPos + 2] << 8));
            mPos += 3;
            return true;
        }

        public bool TakeChar(out char aValue)
        {
            if (!Next(Tag.Char, 2)) { aValue = '\0'; return false; }
            aValue = (char)(mBase[mPos + 1] | (mBase[mPos + 2] << 8));
            mPos += 3;
            return true;
        }

        public bool TakeByte(out byte aValue)
        {
            if (!Next(Tag.UInt8, 1)) { aValue = 0; return false; }
            aValue = mBase[mPos + 1];
            mPos += 2;
            return true;
        }

        public bool TakeSByte(out sbyte aValue)
        {
            if (!Next(Tag.Int8, 1)) { aValue = 0; return false; }
            aValue = (sbyte)mBase[mPos + 1];
            mPos += 2;
            return true;
        }

        public bool TakeBoolean(out bool aValue)
        {
            if (!Next(Tag.Boolean, 1)) { aValue = false; return false; }
            aValue = mBase[mPos + 1] != 0;
            mPos += 2;
            return true;
        }

        // A dtString item, or dtNull for a null string.
        public bool TakeString(out string aValue)
        {
            aValue = null;
            if (Next(Tag.Null, 0)) {
                mPos++;
                return true;
            }
            string text;
            if (!TakeText(Tag.String, out text)) return false;
            aValue = text;
            return true;
        }

        // The text of an item that carries its value as a string (a number or a string).
        public bool TakeText(byte aTag, out string aText)
        {
            aText = null;
            if (!Next(aTag, 4)) return false;
            uint count = Raw32(mBase + mPos + 1);
            if (count > (uint)(mLength - mPos - 5)) return false;
            int n = (int)count;
            aText = n == 0 ? string.Empty : Encoding.UTF8.GetString(mBase + mPos + 5, n);
            mPos += 5 + n;
            return true;
        }

        public bool TakeDouble(out double aValue)
        {
            string text;
            aValue = 0;
            if (!TakeText(Tag.Double, out text)) return false;
            aValue = NumberText.ToDouble(text);
            return true;
        }

        public bool TakeSingle(out float aValue)
        {
            string text;
            aValue = 0;
            if (!TakeText(Tag.Single, out text)) return false;
            aValue = NumberText.ToSingle(text);
            return true;
        }

        public bool TakeDecimal(out decimal aValue)
        {
            string text;
            aValue = 0;
            if (!TakeText(Tag.Decimal, out text)) return false;
            aValue = NumberText.ToDecimal(text);
            return true;
        }

        // Any value item, as Values.Read gives it; false at the end of a list or of the block.
        public bool TakeValue(out object aValue)
        {
            aValue = null;
            if (mPos >= mLength || mBase[mPos] == Tag.End) return false;
            aValue = Values.Read(this).Value;
            return true;
        }

        public int Remaining { get { return mLength - mPos; } }

        // The checks are inlined into every read; composing the error is not.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        void Need(int aCount)
        {
            if (aCount > mLength - mPos) Truncated(aCount);
        }

        void Truncated(int aCount)
        {
            throw new WireFormatException("Block truncated at byte " + mPos + ": " + aCount +
                                              " more bytes expected, " + (mLength - mPos) + " present.");
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public byte PeekTag()
        {
            Need(1);
            return mBase[mPos];
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public byte ReadTag()
        {
            if (mPos >= mLength) Need(1);
            return mBase[mPos++];
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Expect(byte aTag)
        {
            if (mPos < mLength && mBase[mPos] == aTag) {
                mPos++;
                return;
            }
            Unexpected(aTag);
        }

        void Unexpected(byte aTag)
        {
            int at = mPos;
            byte t = ReadTag();
            throw new WireFormatException("Expected " + Tag.Name(aTag) + " at byte " + at + ", found " +
                                              Tag.Name(t) + ".");
        }

        public byte RawByte() { Need(1); return mBase[mPos++]; }

        public ushort RawUInt16()
        {
            Need(2);
            ushort v = (ushort)(mBase[mPos] | (mBase[mPos + 1] << 8));
            mPos += 2;
            return v;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public uint RawUInt32()
        {
            if (mLength - mPos < 4) Need(4);
            byte* p = mBase + mPos;
            uint v = BitConverter.IsLittleEndian ? *(uint*)p : (uint)(p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24));
            mPos += 4;
            return v;
        }

        public ulong RawUInt64()
        {
            ulong lo = RawUInt32();
            ulong hi = RawUInt32();
            return lo | (hi << 32);
        }

        public string RawString()
        {
            uint count = RawUInt32();
            if (count > int.MaxValue) throw new WireFormatException("String length " + count + " is too large.");
            Need((int)count);
            string s = count == 0 ? string.Empty : Encoding.UTF8.GetString(mBase + mPos, (int)count);
            mPos += (int)count;
            return s;
        }

        public string ReadString()
        {
            Expect(Tag.String);
            return RawString();
        }

        public sealed class CachedName
        {
            public byte[] Bytes;
            public string Value;
            public int Code = -1; // free for the caller: the operation's number, once looked up
        }

        // Operation, type and member names repeat from request to request: each thread keeps the
        // strings it decoded last, so a name it has seen costs a byte comparison, not a decoding.
        [ThreadStatic] static CachedName[] tNames;
        const int NameSlots = 128, NameMax = 96;

        public string ReadName()
        {
            CachedName e = ReadCachedName();
            return e != null ? e.Value : RawString();
        }

        // The cache entry of the next dtString item; null (and the reader at the string's length) for
        // an empty or long string, which the caller reads with RawString.
        public CachedName ReadCachedName()
        {
            Expect(Tag.String);
            int at = mPos;
            uint count = RawUInt32();
            if (count == 0 || count > NameMax) {
                mPos = at;
                return null;
            }
            int n = (int)count;
            Need(n);
            byte* p = mBase + mPos;
            // The slot comes from the length and the first and last bytes; the comparison below decides.
            uint h = (uint)n * 2654435761u ^ (uint)p[0] * 40503u ^ (uint)p[n - 1] * 97u ^ (uint)p[n / 2];
            CachedName[] cache = mNames ?? (mNames = tNames ?? (tNames = new CachedName[NameSlots]));
            CachedName e = cache[h % NameSlots];
            if (e != null && e.Bytes.Length == n) {
                bool same = true;
                fixed (byte* q = e.Bytes) {
                    int i = 0;
                    for (; i + 8 <= n && same; i += 8) same = *(ulong*)(q + i) == *(ulong*)(p + i);
                    for (; i < n && same; i++) same = q[i] == p[i];
                }
                if (same) {
                    mPos += n;
                    return e;
                }
            }
            var copy = new byte[n];
            for (int i = 0; i < n; i++) copy[i] = p[i];
            e = new CachedName { Bytes = copy, Value = Encoding.UTF8.GetString(p, n) };
            cache[h % NameSlots] = e;
            mPos += n;
            return e;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public int ReadInt32()
        {
            Expect(Tag.Int32);
            return (int)RawUInt32();
        }

        public ulong ReadUInt64()
        {
            Expect(Tag.UInt64);
            return RawUInt64();
        }

        public IntPtr ReadPointer()
        {
            byte t = ReadTag();
            if (t != Tag.Pointer && t != Tag.UnsignedPointer)
                throw new WireFormatException("Expected dtPointer, found " + Tag.Name(t) + ".");
            return new IntPtr((long)RawUInt64());
        }
    }

    // Appends items to a growable buffer; reused per thread by the request path.
    public sealed class WireWriter
    {
        byte[] mBuf = new byte[256];
        int mLen;

        public byte[] Buffer { get { return mBuf; } }
        public int Length { get { return mLen; } }
        public void Clear() { mLen = 0; }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        void Grow(int aMore)
        {
            if (mLen + aMore > mBuf.Length) Enlarge(aMore);
        }

        void Enlarge(int aMore)
        {
            int size = mBuf.Length * 2;
            while (size < mLen + aMore) size *= 2;
            Array.Resize(ref mBuf, size);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Tag1(byte aTag)
        {
            Grow(1);
            mBuf[mLen++] = aTag;
        }

        public void RawUInt16(ushort aValue)
        {
            Grow(2);
            mBuf[mLen++] = (byte)aValue;
            mBuf[mLen++] = (byte)(aValue >> 8);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void RawUInt32(uint aValue)
        {
            Grow(4);
            mBuf[mLen++] = (byte)aValue;
            mBuf[mLen++] = (byte)(aValue >> 8);
            mBuf[mLen++] = (byte)(aValue >> 16);
            mBuf[mLen++] = (byte)(aValue >> 24);
        }

        public unsafe void RawUInt64(ulong aValue)
        {
            Grow(8);
            if (BitConverter.IsLittleEndian) {
                fixed (byte* p = &mBuf[mLen]) *(ulong*)p = aValue;
                mLen += 8;
            } else {
                RawUInt32((uint)aValue);
                RawUInt32((uint)(aValue >> 32));
            }
        }

        public void RawString(string aValue)
        {
            int count = Encoding.UTF8.GetByteCount(aValue);
            RawUInt32((uint)count);
            Grow(count);
            mLen += Encoding.UTF8.GetBytes(aValue, 0, aValue.Length, mBuf, mLen);
        }

        public void String(string aValue)
        {
            if (aValue == null) { Tag1(Tag.Null); return; }
            Tag1(Tag.String);
            RawString(aValue);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Int32(int aValue)
        {
            Grow(5);
            byte[] b = mBuf;
            int at = mLen;
            b[at] = Tag.Int32;
            b[at + 1] = (byte)aValue;
            b[at + 2] = (byte)(aValue >> 8);
            b[at + 3] = (byte)(aValue >> 16);
            b[at + 4] = (byte)(aValue >> 24);
            mLen = at + 5;
        }

        public void Item(byte aTag, ulong aPayload)
        {
            Tag1(aTag);
            RawUInt64(aPayload);
        }

        public void Number(byte aTag, string aText)
        {
            Tag1(aTag);
            RawString(aText);
        }
    }
}
