// How items become .NET values for a parameter of a given type, and how results become items.
using System;
using System.Reflection;

namespace Oxbrel.Duvolen.Right
{
    // One item as it was read: its tag and the value it carries (null for dtNull).
    public struct Item
    {
        public byte Tag;
        public object Value;
    }

    public static class Values
    {
        public static Item Read(WireReader aReader)
        {
            Item it;
            it.Tag = aReader.ReadTag();
            switch (it.Tag) {
            case Tag.UInt8: it.Value = aReader.RawByte(); break;
            case Tag.Int16: it.Value = (short)aReader.RawUInt16(); break;
            case Tag.UInt16: it.Value = aReader.RawUInt16(); break;
            case Tag.Int32: it.Value = (int)aReader.RawUInt32(); break;
            case Tag.UInt32: it.Value = aReader.RawUInt32(); break;
            case Tag.Int64: it.Value = (long)aReader.RawUInt64(); break;
            case Tag.UInt64: it.Value = aReader.RawUInt64(); break;
            case Tag.Int8: it.Value = (sbyte)aReader.RawByte(); break;
            case Tag.Single: it.Value = NumberText.ToSingle(aReader.RawString()); break;
            case Tag.Double: it.Value = NumberText.ToDouble(aReader.RawString()); break;
            case Tag.Decimal: it.Value = NumberText.ToDecimal(aReader.RawString()); break;
            case Tag.String: it.Value = aReader.RawString(); break;
            case Tag.Pointer:
            case Tag.UnsignedPointer: it.Value = new IntPtr((long)aReader.RawUInt64()); break;
            case Tag.ObjectRef: it.Value = ObjectTable.ByAddress(aReader.RawUInt64()); break;
            case Tag.Char: it.Value = (char)aReader.RawUInt16(); break;
            case Tag.Boolean: it.Value = aReader.RawByte() != 0; break;
            case Tag.NetObject: it.Value = ObjectTable.ById(aReader.RawUInt64()); break;
            case Tag.Null: it.Value = null; break;
            default:
                throw new WireFormatException("A value was expected at byte " + (aReader.Position - 1) + ", found " +
                                              Tag.Name(it.Tag) + ".");
            }
            return it;
        }

        // Reads one object item (a proxy reference, an id, null, or a bare value where an object is due).
        public static object ReadObject(WireReader aReader) { return Read(aReader).Value; }

        // The items of a dtList item, read as values.
        static readonly Item[] NoItems = new Item[0];

        // Items are gathered in a per-thread scratch array and handed out as one exact copy. The scratch
        // is free again before any .NET code runs, so a nested request on the same thread may use it.
        [ThreadStatic] static Item[] tScratch;

        public static Item[] ReadList(WireReader aReader)
        {
            int n;
            Item[] scratch;
            try {
                scratch = ReadScratchList(aReader, out n);
            } catch {
                ClearScratch();
                throw;
            }
            if (n == 0) return NoItems;
            var items = new Item[n];
            Array.Copy(scratch, items, n);
            ClearScratch(scratch, n);
            return items;
        }

        // The items of a dtList item in the thread's scratch array, the first aCount of it; the caller
        // gives them up with ClearScratch before any .NET code runs.
        public static Item[] ReadScratchList(WireReader aReader, out int aCount)
        {
            aReader.Expect(Tag.List);
            aCount = 0;
            if (aReader.PeekTag() == Tag.End) {
                aReader.ReadTag();
                return NoItems;
            }
            Item[] scratch = tScratch ?? (tScratch = new Item[8]);
            int n = 0;
            while (aReader.PeekTag() != Tag.End) {
                if (n == scratch.Length) {
                    Array.Resize(ref scratch, n * 2);
                    tScratch = scratch;
                }
                scratch[n++] = Read(aReader);
            }
            aReader.Expect(Tag.End);
            aCount = n;
            return scratch;
        }

        // After a list that could not be read: the scratch keeps none of its values alive.
        public static void ClearScratch()
        {
            Item[] scratch = tScratch;
            if (scratch != null) Array.Clear(scratch, 0, scratch.Length);
        }

        // The scratch keeps no value alive.
        public static void ClearScratch(Item[] aScratch, int aCount)
        {
            for (int i = 0; i < aCount; i++) aScratch[i].Value = null;
        }

        public static bool TakesPointer(Type aType) { return aType.IsPointer; }

        // The value of aItem for a parameter of type aType; anything that does not fit is an error.
        public static object Convert(Item aItem, Type aType, string aWhat)
        {
            object v;
            string problem;
            if (!TryConvert(aItem, aType, out v, out problem)) throw new ArgumentException(aWhat + " " + problem);
            return v;
        }

        // As Convert; on failure aProblem says what did not fit ("expects X, the request carries Y.").
        public static bool TryConvert(Item aItem, Type aType, out object aValue, out string aProblem)
        {
            object v = aItem.Value;
            aProblem = null;
            // The common case first: the item carries exactly the parameter's type.
            if (v != null && ReferenceEquals(v.GetType(), aType)) {
                aValue = v;
                return true;
            }
            aValue = null;
            if (aType.IsByRef) {
                aProblem = "is passed by reference, which the bridge does not offer.";
                return false;
            }
            if (v == null) {
                // As .NET's own reflection call: null stands for the default value of a value type.
                if (aType.IsValueType && Nullable.GetUnderlyingType(aType) == null) aValue = Activator.CreateInstance(aType);
                return true;
            }
            if (aType.IsPointer) {
                // Mono's reflection call takes a pointer argument as its address.
                if (v is IntPtr) { aValue = v; return true; }
            } else if (aType.IsEnum) {
                if (aItem.Tag == Tag.Int32) { aValue = Enum.ToObject(aType, (int)v); return true; }
            } else if (aType == typeof(UIntPtr)) {
                if (v is IntPtr) { aValue = new UIntPtr((ulong)((IntPtr)v).ToInt64()); return true; }
            } else if (aType.IsInstanceOfType(v)) {
                aValue = v;
                return true;
            } else if (Nullable.GetUnderlyingType(aType) != null) {
                return TryConvert(aItem, Nullable.GetUnderlyingType(aType), out aValue, out aProblem);
            }
            aProblem = "expects " + aType.FullName + ", the request carries " + Tag.Name(aItem.Tag) +
                       (aItem.Tag == Tag.ObjectRef || aItem.Tag == Tag.NetObject ? " (" + v.GetType().FullName + ")" : "") + ".";
            return false;
        }

        // The next item converted for a parameter of type aType, for the kept call path: false when it
        // does not convert (nothing is raised then; the general path reports it).
        public static bool TakeConverted(WireReader aR, Type aType, out object aValue)
        {
            aValue = null;
            if (aR.Remaining == 0 || aR.PeekTag() == Tag.End) return false;
            string problem;
            return TryConvert(Read(aR), aType, out aValue, out problem);
        }

        // Results of the kept call path by their declared type, without a box.
        public static void WriteBoolean(WireWriter aW, bool aValue) { aW.Tag1(Tag.Boolean); aW.Tag1(aValue ? (byte)1 : (byte)0); }
        public static void WriteByte(WireWriter aW, byte aValue) { aW.Tag1(Tag.UInt8); aW.Tag1(aValue); }
        public static void WriteSByte(WireWriter aW, sbyte aValue) { aW.Tag1(Tag.Int8); aW.Tag1(unchecked((byte)aValue)); }
        public static void WriteInt16(WireWriter aW, short aValue) { aW.Tag1(Tag.Int16); aW.RawUInt16(unchecked((ushort)aValue)); }
        public static void WriteUInt16(WireWriter aW, ushort aValue) { aW.Tag1(Tag.UInt16); aW.RawUInt16(aValue); }
        public static void WriteInt32(WireWriter aW, int aValue) { aW.Int32(aValue); }
        public static void WriteUInt32(WireWriter aW, uint aValue) { aW.Tag1(Tag.UInt32); aW.RawUInt32(aValue); }
        public static void WriteInt64(WireWriter aW, long aValue) { aW.Item(Tag.Int64, unchecked((ulong)aValue)); }
        public static void WriteUInt64(WireWriter aW, ulong aValue) { aW.Item(Tag.UInt64, aValue); }
        public static void WriteChar(WireWriter aW, char aValue) { aW.Tag1(Tag.Char); aW.RawUInt16(aValue); }
        public static void WriteSingle(WireWriter aW, float aValue) { aW.Number(Tag.Single, NumberText.FromSingle(aValue)); }
        public static void WriteDouble(WireWriter aW, double aValue) { aW.Number(Tag.Double, NumberText.FromDouble(aValue)); }
        public static void WriteDecimal(WireWriter aW, decimal aValue) { aW.Number(Tag.Decimal, NumberText.FromDecimal(aValue)); }
        public static void WriteString(WireWriter aW, string aValue) { aW.String(aValue); }

        // The writer of a result of type aType without boxing it, or null when it travels as Write sends
        // any object. An enumeration over Int32 is written as its Int32.
        public static MethodInfo TypedWriter(Type aType)
        {
            if (aType.IsEnum) return Enum.GetUnderlyingType(aType) == typeof(int) ? WriterNamed("WriteInt32") : null;
            switch (Type.GetTypeCode(aType)) {
            case TypeCode.Boolean: return WriterNamed("WriteBoolean");
            case TypeCode.Byte: return WriterNamed("WriteByte");
            case TypeCode.SByte: return WriterNamed("WriteSByte");
            case TypeCode.Int16: return WriterNamed("WriteInt16");
            case TypeCode.UInt16: return WriterNamed("WriteUInt16");
            case TypeCode.Int32: return WriterNamed("WriteInt32");
            case TypeCode.UInt32: return WriterNamed("WriteUInt32");
            case TypeCode.Int64: return WriterNamed("WriteInt64");
            case TypeCode.UInt64: return WriterNamed("WriteUInt64");
            case TypeCode.Char: return WriterNamed("WriteChar");
            case TypeCode.Single: return WriterNamed("WriteSingle");
            case TypeCode.Double: return WriterNamed("WriteDouble");
            case TypeCode.Decimal: return WriterNamed("WriteDecimal");
            case TypeCode.String: return WriterNamed("WriteString");
            }
            return null;
        }

        static MethodInfo WriterNamed(string aName) { return typeof(Values).GetMethod(aName, BindingFlags.Public | BindingFlags.Static); }

        // Writes a result or an event argument by the value's own type: primitives and strings as their
        // items, an enumeration as Int32, an object with a proxy as its address, any other object with an id.
        public static void Write(WireWriter aW, object aValue)
        {
            if (aValue == null) { aW.Tag1(Tag.Null); return; }
            // The most common results first, without asking the type anything.
            if (aValue is int) { aW.Int32((int)aValue); return; }
            WriteOther(aW, aValue);
        }

        static void WriteOther(WireWriter aW, object aValue)
        {
            string text = aValue as string;
            if (text != null) { aW.String(text); return; }
            if (aValue is bool) { aW.Tag1(Tag.Boolean); aW.Tag1((bool)aValue ? (byte)1 : (byte)0); return; }
            int kind = KindOf(aValue.GetType());
            if (kind == EnumKind) {
                aW.Int32(unchecked((int)EnumBits(aValue)));
                return;
            }
            switch ((TypeCode)kind) {
            case TypeCode.Boolean: aW.Tag1(Tag.Boolean); aW.Tag1((bool)aValue ? (byte)1 : (byte)0); return;
            case TypeCode.Byte: aW.Tag1(Tag.UInt8); aW.Tag1((byte)aValue); return;
            case TypeCode.SByte: aW.Tag1(Tag.Int8); aW.Tag1(unchecked((byte)(sbyte)aValue)); return;
            case TypeCode.Int16: aW.Tag1(Tag.Int16); aW.RawUInt16(unchecked((ushort)(short)aValue)); return;
            case TypeCode.UInt16: aW.Tag1(Tag.UInt16); aW.RawUInt16((ushort)aValue); return;
            case TypeCode.Int32: aW.Int32((int)aValue); return;
            case TypeCode.UInt32: aW.Tag1(Tag.UInt32); aW.RawUInt32((uint)aValue); return;
            case TypeCode.Int64: aW.Item(Tag.Int64, unchecked((ulong)(long)aValue)); return;
            case TypeCode.UInt64: aW.Item(Tag.UInt64, (ulong)aValue); return;
            case TypeCode.Char: aW.Tag1(Tag.Char); aW.RawUInt16((char)aValue); return;
            case TypeCode.Single: aW.Number(Tag.Single, NumberText.FromSingle((float)aValue)); return;
            case TypeCode.Double: aW.Number(Tag.Double, NumberText.FromDouble((double)aValue)); return;
            case TypeCode.Decimal: aW.Number(Tag.Decimal, NumberText.FromDecimal((decimal)aValue)); return;
            case TypeCode.String: aW.String((string)aValue); return;
            }
            bool isAddress;
            ulong n = ObjectTable.Identify(aValue, out isAddress);
            aW.Item(isAddress ? Tag.ObjectRef : Tag.NetObject, n);
        }

        // How a value of a type is written: an enumeration, or its type code (Object for everything
        // that travels as an object). Asking a type is slow on Mono, so each type is asked once.
        const int EnumKind = -1;
        // Read without a lock, written under its own (see Members).
        static readonly System.Collections.Hashtable sKinds = new System.Collections.Hashtable();

        [ThreadStatic] static Type tLastType;
        [ThreadStatic] static int tLastKind;

        static int KindOf(Type aType)
        {
            if (ReferenceEquals(aType, tLastType)) return tLastKind;
            object known = sKinds[aType];
            int kind;
            if (known != null) {
                kind = (int)known;
            } else {
                kind = aType.IsEnum ? EnumKind : (int)Type.GetTypeCode(aType);
                lock (sKinds) sKinds[aType] = kind;
            }
            tLastType = aType;
            tLastKind = kind;
            return kind;
        }

        static long EnumBits(object aValue)
        {
            switch (Type.GetTypeCode(Enum.GetUnderlyingType(aValue.GetType()))) {
            case TypeCode.UInt64: return unchecked((long)System.Convert.ToUInt64(aValue));
            default: return System.Convert.ToInt64(aValue);
            }
        }
    }
}
