// Signature IDs: how a 32-bit number names one ordered list of .NET parameter types.
using System;
using System.Reflection;
using System.Text;

namespace Oxbrel.Duvolen.Right
{
    // The native proxies pick an overload by a signature ID compiled into each member.
    //
    // - 0 names the empty parameter list.
    // - The lists that the shipped proxies use have fixed IDs, listed in FixedTable below. An ID that
    //   appears there names exactly that list and nothing else.
    // - Every other list is named by Compute(): the 32-bit FNV-1a hash (offset basis 2166136261,
    //   prime 16777619) of the UTF-8 bytes of the list's text. The text is the parameter types'
    //   full names with a leading "System." removed, joined by ", " (for example
    //   "Int32, Globalization.Calendar"). Pointer, array and by-reference types keep their suffix
    //   ("Char*", "Int32[]", "Int32&"); nested types use '+' as .NET does. A generator that writes
    //   members for other lists uses the same function. A computed value that is 0 or one of the
    //   fixed IDs cannot name another list: such a member is reported as not found, never guessed.
    public static class Signatures
    {
        // The fixed IDs, one per line: the ID, a space, the list text. Kept as text and read on first use:
        // a table written as code would take longer to compile at start-up than reading it takes.
        const string FixedTable =
            "2929408139 Boolean\n" +
            "2136511998 Byte\n" +
            "3052628409 Char\n" +
            "3233558717 Char[]\n" +
            "740049904 DateTime\n" +
            "2216979236 Decimal\n" +
            "3957069752 Double\n" +
            "4035683412 Guid\n" +
            "829670272 Int16\n" +
            "1453052650 Int32\n" +
            "228177734 Int32[]\n" +
            "101365639 Int64\n" +
            "3759302634 Int64[]\n" +
            "1923550299 Object\n" +
            "997189768 RuntimeTypeHandle\n" +
            "2191702297 SByte\n" +
            "3205627972 Single\n" +
            "1948756573 String\n" +
            "1674886000 Text.StringBuilder\n" +
            "3567265667 TimeSpan\n" +
            "2549178112 Type\n" +
            "1815116621 UInt16\n" +
            "198732327 UInt32\n" +
            "1531514698 UInt64\n" +
            "2544637294 Array, Int32\n" +
            "3342692355 Array, Int64\n" +
            "3225037857 Char, Char\n" +
            "2822373593 Char, Int32\n" +
            "3048449988 Char*, Int32\n" +
            "3454563987 DateTime, DateTime\n" +
            "2868355728 DateTime, DateTimeKind\n" +
            "4031809164 Guid, Boolean\n" +
            "1633723173 Guid, String\n" +
            "1076219813 Int32, Boolean\n" +
            "2361824849 Int32, Byte\n" +
            "1181575702 Int32, Char\n" +
            "1881813695 Int32, Char[]\n" +
            "1788517386 Int32, Decimal\n" +
            "1531581882 Int32, Double\n" +
            "2011816954 Int32, Int16\n" +
            "268563088 Int32, Int32\n" +
            "1083217917 Int32, Int64\n" +
            "3257994841 Int32, Object\n" +
            "3292043619 Int32, SByte\n" +
            "260309574 Int32, Single\n" +
            "3299977311 Int32, String\n" +
            "3701897551 Int32, UInt16\n" +
            "3142477861 Int32, UInt32\n" +
            "3957263688 Int32, UInt64\n" +
            "885493942 Int64, DateTimeKind\n" +
            "3429423925 Int64, Int64\n" +
            "1928026717 Object, Int32\n" +
            "1165926491 Object, Int32[]\n" +
            "578436912 Object, Int64\n" +
            "2834657527 Object, Int64[]\n" +
            "663116540 Object, Object\n" +
            "2509775165 String, Boolean\n" +
            "2986416639 String, Int32\n" +
            "530477691 String, Object\n" +
            "3288179563 String, Reflection.BindingFlags\n" +
            "421450877 String, String\n" +
            "66404748 String, Type\n" +
            "3337523305 Type, Boolean\n" +
            "4264003961 Char[], Int32, Int32\n" +
            "3320368365 Guid, String, Boolean\n" +
            "3717399425 Int32, Int32, Int32\n" +
            "3632049148 Int32, String, Int32\n" +
            "3401572121 Int64, Int64, Int64\n" +
            "3257099438 Object, Int32, Int32\n" +
            "508185867 Object, Int64, Int64\n" +
            "826961985 String, Boolean, Boolean\n" +
            "2714354126 String, Int32, Int32\n" +
            "3161389816 String, Object, Object\n" +
            "2456685956 String, String, Boolean\n" +
            "3624233390 Char, Char, Int32, Int32\n" +
            "3466696212 Int32, Char[], Int32, Int32\n" +
            "2249165095 Int32, Int32, Int32, Globalization.Calendar\n" +
            "965947655 Object, Int32, Int32, Int32\n" +
            "784330143 Object, Int64, Int64, Int64\n" +
            "2062809758 String, Int32, Int32, Int32\n" +
            "3768154772 String, Object, Object, Object\n" +
            "744926402 String, String, Int32, Int32\n" +
            "1613891960 Int32, Int32, Int32, Int32, Int32, Int32\n" +
            "3668330628 Int32, Int32, Int32, Int32, Int32, Int32, DateTimeKind\n" +
            "1779578975 Int32, Int32, Int32, Int32, Int32, Int32, Globalization.Calendar\n" +
            "2920268861 Int32, Int32, Int32, Int32, Int32, Int32, Int32\n" +
            "830966731 Int32, Int32, Int32, Int32, Int32, Int32, Int32, DateTimeKind\n" +
            "4259485607 Int32, Int32, Int32, Int32, Int32, Int32, Int32, Globalization.Calendar\n" +
            "3939644727 Int32, Int32, Int32, Int32, Int32, Int32, Int32, Globalization.Calendar, DateTimeKind\n";

        static readonly uint[] sFixedIds;
        static readonly string[] sFixedLists;

        static Signatures()
        {
            int n = 0;
            foreach (char c in FixedTable)
                if (c == '\n') n++;
            sFixedIds = new uint[n];
            sFixedLists = new string[n];
            int at = 0;
            for (int i = 0; i < n; i++) {
                uint id = 0;
                for (; FixedTable[at] != ' '; at++) id = id * 10 + (uint)(FixedTable[at] - '0');
                int end = FixedTable.IndexOf('\n', ++at);
                sFixedIds[i] = id;
                sFixedLists[i] = FixedTable.Substring(at, end - at);
                at = end + 1;
            }
        }

        public static string TypeText(Type aType)
        {
            string name = aType.FullName ?? aType.Name;
            return name.StartsWith("System.", StringComparison.Ordinal) ? name.Substring(7) : name;
        }

        public static string ListText(ParameterInfo[] aParams)
        {
            var sb = new StringBuilder();
            for (int i = 0; i < aParams.Length; i++) {
                if (i > 0) sb.Append(", ");
                sb.Append(TypeText(aParams[i].ParameterType));
            }
            return sb.ToString();
        }

        public static uint Compute(string aListText)
        {
            uint h = 2166136261;
            foreach (byte b in Encoding.UTF8.GetBytes(aListText)) {
                h ^= b;
                h *= 16777619;
            }
            return h;
        }

        // The list text that aId stands for, or null when aId is not a fixed ID.
        public static string FixedList(uint aId)
        {
            // Searched in order: only member look-ups read the table.
            for (int i = 0; i < sFixedIds.Length; i++)
                if (sFixedIds[i] == aId) return sFixedLists[i];
            return null;
        }

        // True when aId names the parameter list aParams.
        public static bool Matches(uint aId, ParameterInfo[] aParams)
        {
            if (aId == 0) return aParams.Length == 0;
            if (aParams.Length == 0) return false;
            string text = ListText(aParams);
            string fixedText = FixedList(aId);
            if (fixedText != null) return fixedText == text;
            return Compute(text) == aId;
        }
    }
}
