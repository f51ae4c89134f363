// Signature IDs: how a 32-bit number names one ordered list of .NET parameter types.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Text;

namespace Oxbrel.Duvolen.Right
{
    // The native proxies pick an overload by a signature ID compiled into each member.
    //
    // - 0 names the empty parameter list.
    // - The lists that the shipped proxies use have fixed IDs, listed in FixedIds below. An ID that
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
        static readonly Dictionary<uint, string> FixedIds = new Dictionary<uint, string> {
            { 2929408139U, "Boolean" },
            { 2136511998U, "Byte" },
            { 3052628409U, "Char" },
            { 3233558717U, "Char[]" },
            { 740049904U, "DateTime" },
            { 2216979236U, "Decimal" },
            { 3957069752U, "Double" },
            { 4035683412U, "Guid" },
            { 829670272U, "Int16" },
            { 1453052650U, "Int32" },
            { 228177734U, "Int32[]" },
            { 101365639U, "Int64" },
            { 3759302634U, "Int64[]" },
            { 1923550299U, "Object" },
            { 997189768U, "RuntimeTypeHandle" },
            { 2191702297U, "SByte" },
            { 3205627972U, "Single" },
            { 1948756573U, "String" },
            { 1674886000U, "Text.StringBuilder" },
            { 3567265667U, "TimeSpan" },
            { 2549178112U, "Type" },
            { 1815116621U, "UInt16" },
            { 198732327U, "UInt32" },
            { 1531514698U, "UInt64" },
            { 2544637294U, "Array, Int32" },
            { 3342692355U, "Array, Int64" },
            { 3225037857U, "Char, Char" },
            { 2822373593U, "Char, Int32" },
            { 3048449988U, "Char*, Int32" },
            { 3454563987U, "DateTime, DateTime" },
            { 2868355728U, "DateTime, DateTimeKind" },
            { 4031809164U, "Guid, Boolean" },
            { 1633723173U, "Guid, String" },
            { 1076219813U, "Int32, Boolean" },
            { 2361824849U, "Int32, Byte" },
            { 1181575702U, "Int32, Char" },
            { 1881813695U, "Int32, Char[]" },
            { 1788517386U, "Int32, Decimal" },
            { 1531581882U, "Int32, Double" },
            { 2011816954U, "Int32, Int16" },
            { 268563088U, "Int32, Int32" },
            { 1083217917U, "Int32, Int64" },
            { 3257994841U, "Int32, Object" },
            { 3292043619U, "Int32, SByte" },
            { 260309574U, "Int32, Single" },
            { 3299977311U, "Int32, String" },
            { 3701897551U, "Int32, UInt16" },
            { 3142477861U, "Int32, UInt32" },
            { 3957263688U, "Int32, UInt64" },
            { 885493942U, "Int64, DateTimeKind" },
            { 3429423925U, "Int64, Int64" },
            { 1928026717U, "Object, Int32" },
            { 1165926491U, "Object, Int32[]" },
            { 578436912U, "Object, Int64" },
            { 2834657527U, "Object, Int64[]" },
            { 663116540U, "Object, Object" },
            { 2509775165U, "String, Boolean" },
            { 2986416639U, "String, Int32" },
            { 530477691U, "String, Object" },
            { 3288179563U, "String, Reflection.BindingFlags" },
            { 421450877U, "String, String" },
            { 66404748U, "String, Type" },
            { 3337523305U, "Type, Boolean" },
            { 4264003961U, "Char[], Int32, Int32" },
            { 3320368365U, "Guid, String, Boolean" },
            { 3717399425U, "Int32, Int32, Int32" },
            { 3632049148U, "Int32, String, Int32" },
            { 3401572121U, "Int64, Int64, Int64" },
            { 3257099438U, "Object, Int32, Int32" },
            { 508185867U, "Object, Int64, Int64" },
            { 826961985U, "String, Boolean, Boolean" },
            { 2714354126U, "String, Int32, Int32" },
            { 3161389816U, "String, Object, Object" },
            { 2456685956U, "String, String, Boolean" },
            { 3624233390U, "Char, Char, Int32, Int32" },
            { 3466696212U, "Int32, Char[], Int32, Int32" },
            { 2249165095U, "Int32, Int32, Int32, Globalization.Calendar" },
            { 965947655U, "Object, Int32, Int32, Int32" },
            { 784330143U, "Object, Int64, Int64, Int64" },
            { 2062809758U, "String, Int32, Int32, Int32" },
            { 3768154772U, "String, Object, Object, Object" },
            { 744926402U, "String, String, Int32, Int32" },
            { 1613891960U, "Int32, Int32, Int32, Int32, Int32, Int32" },
            { 3668330628U, "Int32, Int32, Int32, Int32, Int32, Int32, DateTimeKind" },
            { 1779578975U, "Int32, Int32, Int32, Int32, Int32, Int32, Globalization.Calendar" },
            { 2920268861U, "Int32, Int32, Int32, Int32, Int32, Int32, Int32" },
            { 830966731U, "Int32, Int32, Int32, Int32, Int32, Int32, Int32, DateTimeKind" },
            { 4259485607U, "Int32, Int32, Int32, Int32, Int32, Int32, Int32, Globalization.Calendar" },
            { 3939644727U, "Int32, Int32, Int32, Int32, Int32, Int32, Int32, Globalization.Calendar, DateTimeKind" },
        };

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
            string s;
            return FixedIds.TryGetValue(aId, out s) ? s : null;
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
