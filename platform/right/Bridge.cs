// The .NET side of the bridge: the entry points that the middle library calls, and every operation.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

[assembly: AssemblyTitle("Oxbrel.Duvolen.Right")]
[assembly: AssemblyVersion("2.0.29.0")]

namespace Oxbrel.Duvolen.Right
{
    public class NotOfferedException : NotSupportedException
    {
        public NotOfferedException(string aOperation)
            : base("The operation \"" + aOperation + "\" is not offered by this .NET side.") {}
    }

    public static class Bridge
    {
        public const string Version = "2.0.29";
        public const string AssemblyName = "Oxbrel.Duvolen.Right";
        public const string MiddleName = "DuvolenMiddle32";
        // The fixed ping answer that the three tiers share.
        public const int PingAnswer = 0x2D9A;
        public const int GeneralError = -1;
        const int KeptWriterSize = 64 * 1024;

        static string sMiddleVersion = "";
        static volatile string sUserPath = "";
        // A thread's reader and writer, kept for its next request. A request that arrives while another
        // runs on the same thread (from an event handler) takes fresh ones.
        sealed class Spare
        {
            public readonly WireReader Reader = new WireReader(IntPtr.Zero, 0);
            public WireWriter Writer = new WireWriter();
            // The member calls this thread made last, newest first.
            public readonly CallSite[] Sites = new CallSite[SiteCount];
            // Set while a request of this thread uses them.
            public bool Busy;
        }

        // A member call as far as its argument list: the request's first bytes up to there and what they
        // named (target, type, member). While the target's mapping stands, the same bytes name the same
        // target and member again, so a repeated call skips the names and the lookups. Only proxy
        // addresses and static calls are kept this way. A site holds mappings, never objects: a released
        // mapping lets go of its object, so a kept site holds nothing released alive.
        sealed class CallSite
        {
            public byte[] Head;
            // The target's mapping; null for a static call.
            public ObjectTable.Mapping Target;
            public Type Type;
            public Invoker Invoker;
            // The mapping that answered for the last result that went out as a proxy address (a builder
            // returns itself); it answers for that object as long as its Target is that object.
            public ObjectTable.Mapping Result;
        }
        const int SiteCount = 8;

        static CallSite FindSite(Spare aSpare, WireReader aR)
        {
            CallSite[] sites = aSpare.Sites;
            for (int i = 0; i < sites.Length; i++) {
                CallSite s = sites[i];
                if (s == null) return null;
                if (s.Target != null && s.Target.Target == null) {
                    // Its address was released (and may name another object by now): dropped.
                    Array.Copy(sites, i + 1, sites, i, sites.Length - i - 1);
                    sites[sites.Length - 1] = null;
                    i--;
                    continue;
                }
                if (aR.SkipHead(s.Head)) {
                    if (i > 0) {
                        Array.Copy(sites, 0, sites, 1, i);
                        sites[0] = s;
                    }
                    return s;
                }
            }
            return null;
        }

        static void KeepSite(Spare aSpare, CallSite aSite)
        {
            CallSite[] sites = aSpare.Sites;
            Array.Copy(sites, 0, sites, 1, sites.Length - 1);
            sites[0] = aSite;
        }
        [ThreadStatic] static Spare tSpare;

        // Called once by the middle library after it has loaded this assembly.
        public static void Start(IntPtr aRaiser, string aMiddleVersion)
        {
            sMiddleVersion = aMiddleVersion ?? "";
            Events.SetRaiser(aRaiser == IntPtr.Zero ? null
                             : (RaiseEventProc)Marshal.GetDelegateForFunctionPointer(aRaiser, typeof(RaiseEventProc)));
            AppDomain.CurrentDomain.AssemblyResolve += ResolveFromUserPath;
        }

        // One request. The answer is the first *aAnswerLength bytes of the returned buffer, which the
        // middle library copies at once; *aResult receives the result code. Nothing escapes as an exception.
        public static unsafe byte[] Execute(IntPtr aRequest, int aLength, IntPtr aResult, IntPtr aAnswerLength)
        {
            Spare spare = tSpare;
            if (spare == null) tSpare = spare = new Spare();
            else if (spare.Busy) spare = new Spare();
            spare.Busy = true;
            WireWriter w = spare.Writer;
            w.Clear();
            int rc;
            try {
                rc = Run(spare, aRequest, aLength);
            } catch (Exception e) {
                rc = GeneralError;
                w.Clear();
                WriteErrors(w, e);
            }
            *(int*)aResult = rc;
            *(int*)aAnswerLength = w.Length;
            // A thread keeps its writer for the next request, unless a large answer made it large.
            spare.Reader.Reset(IntPtr.Zero, 0);
            if (w.Buffer.Length > KeptWriterSize) spare.Writer = new WireWriter();
            spare.Busy = false;
            return w.Buffer;
        }

        static int Run(Spare aSpare, IntPtr aRequest, int aLength)
        {
            WireReader r = aSpare.Reader;
            WireWriter w = aSpare.Writer;
            r.Reset(aRequest, aLength);
            CallSite site = FindSite(aSpare, r);
            if (site != null) return RepeatCall(site, r, w);
            WireReader.CachedName op = r.ReadCachedName();
            string name = op != null ? op.Value : r.RawString();
            int code = op == null ? OpCode(name) : op.Code >= 0 ? op.Code : (op.Code = OpCode(name));
            return code == OpMethodCall ? MethodCall(aSpare, r, w) : Dispatch(code, name, r, w);
        }

        // Error block: per exception from the outermost inwards, its class name and message; a reflection
        // wrapper is left out so that the member's own exception comes first.
        public static void WriteErrors(WireWriter aW, Exception aError)
        {
            try {
                for (Exception e = aError; e != null; e = e.InnerException) {
                    if (e is TargetInvocationException && e.InnerException != null) continue;
                    aW.String(e.GetType().FullName);
                    aW.String(e.Message ?? "");
                }
            } catch (Exception) {
                aW.Clear();
                aW.String("System.Exception");
                aW.String("The error could not be described.");
            }
            aW.Tag1(Tag.End);
        }

        static void End(WireReader aR)
        {
            aR.Expect(Tag.End);
            if (aR.Remaining != 0)
                throw new WireFormatException(aR.Remaining + " unexpected bytes follow the end of the request.");
        }

        // The object item of a request that names a proxy by its address (ObjectDestroy, SetEvent).
        static ulong ReadProxyAddress(WireReader aR, string aOperation)
        {
            byte t = aR.ReadTag();
            if (t != Tag.ObjectRef)
                throw new WireFormatException(aOperation + " needs a dtObjectRef, found " + Tag.Name(t) + ".");
            return aR.RawUInt64();
        }

        // Target of a member: the object item, or the type named by aClassName for a static member.
        static object Target(Item aObj, string aClassName, out Type aType)
        {
            if (aObj.Value == null) {
                if (aClassName.Length == 0)
                    throw new ArgumentException("A member call needs a target object or, for a static member, a type name.");
                aType = Members.FindType(aClassName);
                return null;
            }
            aType = aObj.Value.GetType();
            return aObj.Value;
        }

        // The first aCount items as the arguments of aInvoker's member; aType names the member in an
        // error message, which is only composed on failure.
        static object[] Arguments(Item[] aItems, int aCount, Invoker aInvoker, Type aType)
        {
            Type[] types = aInvoker.ParamTypes;
            if (aCount != types.Length)
                throw new ArgumentException(aType.FullName + "." + aInvoker.Method.Name + " takes " + types.Length +
                                            " parameters, the request carries " + aCount + ".");
            if (aCount == 0) return NoArguments;
            var args = new object[aCount];
            for (int i = 0; i < args.Length; i++) {
                string problem;
                if (!Values.TryConvert(aItems[i], types[i], out args[i], out problem))
                    throw new ArgumentException("Parameter " + (i + 1) + " (" + aInvoker.ParamNames[i] + ") of " + aType.FullName + "." +
                                                aInvoker.Method.Name + " " + problem);
            }
            return args;
        }

        static readonly object[] NoArguments = new object[0];

        // The operations by number, so that a request's name is looked up once per thread and name.
        static readonly string[] Operations = {
            "Ping", "GetAsmVersion", "SetUserPath", "SetEventHandler", "LoadAssembly", "LoadAssemblyFromGAC",
            "ObjectCreate", "ObjectDestroy", "LinkDelphiObject", "MethodCall", "GetPropValue", "SetPropValue",
            "GetFieldValue", "SetFieldValue", "SetEvent", "CopyFromDelphiArray", "CopyToDelphiArray",
            "ObjectMatch", "ObjectTransform",
        };
        // Positions in Operations.
        const int
            OpPing = 0,
            OpGetAsmVersion = 1,
            OpSetUserPath = 2,
            OpSetEventHandler = 3,
            OpLoadAssembly = 4,
            OpLoadAssemblyFromGAC = 5,
            OpObjectCreate = 6,
            OpObjectDestroy = 7,
            OpLinkDelphiObject = 8,
            OpMethodCall = 9,
            OpGetPropValue = 10,
            OpSetPropValue = 11,
            OpGetFieldValue = 12,
            OpSetFieldValue = 13,
            OpSetEvent = 14,
            OpCopyFromDelphiArray = 15,
            OpCopyToDelphiArray = 16,
            OpObjectMatch = 17,
            OpObjectTransform = 18;
        static readonly Dictionary<string, int> OperationCodes = MakeCodes();

        static Dictionary<string, int> MakeCodes()
        {
            var d = new Dictionary<string, int>();
            for (int i = 0; i < Operations.Length; i++) d[Operations[i]] = i;
            return d;
        }

        static int OpCode(string aName)
        {
            int c;
            return OperationCodes.TryGetValue(aName, out c) ? c : Operations.Length;
        }

        static int Dispatch(int aCode, string aOp, WireReader r, WireWriter w)
        {
            switch (aCode) {
            case OpPing:
                End(r);
                w.Int32(PingAnswer);
                break;
            case OpGetAsmVersion: {
                string name = r.ReadString();
                End(r);
                w.String(AssemblyVersion(name));
                break;
            }
            case OpSetUserPath: {
                string path = r.ReadString();
                End(r);
                sUserPath = path;
                break;
            }
            case OpSetEventHandler: {
                IntPtr cb = r.ReadPointer();
                End(r);
                Events.SetCallback(cb);
                break;
            }
            case OpLoadAssembly: {
                string path = r.ReadString();
                End(r);
                if (!Path.IsPathRooted(path) && sUserPath.Length > 0) path = Path.Combine(sUserPath, path);
                Assembly.LoadFrom(path);
                break;
            }
            case OpLoadAssemblyFromGAC: {
                string name = r.ReadString();
                End(r);
                LoadFromGac(name);
                break;
            }
            case OpObjectCreate: ObjectCreate(r); break;
            case OpObjectDestroy: {
                ulong addr = ReadProxyAddress(r, aOp);
                End(r);
                ObjectTable.Unmap(addr);
                break;
            }
            case OpLinkDelphiObject: {
                ulong id = r.ReadUInt64();
                ulong addr = r.ReadUInt64();
                End(r);
                ObjectTable.Link(id, addr);
                break;
            }
            case OpGetPropValue: {
                Item obj = Values.Read(r);
                string cls = r.ReadName(), name = r.ReadName();
                Item[] index = Values.ReadList(r);
                End(r);
                Type t;
                object target = Target(obj, cls, out t);
                PropertyInfo p = Members.Property(t, name, target == null, index.Length, index);
                if (!p.CanRead || p.GetGetMethod() == null) throw new MemberNotFoundException("Property " + t.FullName + "." + name + " cannot be read.");
                Values.Write(w, p.GetValue(target, IndexArgs(p, index)));
                break;
            }
            case OpSetPropValue: {
                Item obj = Values.Read(r);
                string cls = r.ReadName(), name = r.ReadName();
                Item value = Values.Read(r);
                Item[] index = Values.ReadList(r);
                End(r);
                Type t;
                object target = Target(obj, cls, out t);
                PropertyInfo p = Members.Property(t, name, target == null, index.Length, index);
                if (!p.CanWrite || p.GetSetMethod() == null) throw new MemberNotFoundException("Property " + t.FullName + "." + name + " cannot be written.");
                p.SetValue(target, Values.Convert(value, p.PropertyType, "The value of " + t.FullName + "." + name), IndexArgs(p, index));
                break;
            }
            case OpGetFieldValue: {
                Item obj = Values.Read(r);
                string cls = r.ReadName(), name = r.ReadName();
                End(r);
                Type t;
                object target = Target(obj, cls, out t);
                Values.Write(w, Members.Field(t, name, target == null).GetValue(target));
                break;
            }
            case OpSetFieldValue: {
                Item obj = Values.Read(r);
                string cls = r.ReadName(), name = r.ReadName();
                Item value = Values.Read(r);
                End(r);
                Type t;
                object target = Target(obj, cls, out t);
                FieldInfo f = Members.Field(t, name, target == null);
                if (f.IsInitOnly || f.IsLiteral)
                    throw new FieldAccessException("Field " + t.FullName + "." + name + " is read-only.");
                f.SetValue(target, Values.Convert(value, f.FieldType, "The value of " + t.FullName + "." + name));
                break;
            }
            case OpSetEvent: {
                ulong addr = ReadProxyAddress(r, aOp);
                string name = r.ReadString();
                int index = r.ReadInt32();
                End(r);
                Events.Subscribe(addr, ObjectTable.ByAddress(addr), name, index);
                break;
            }
            case OpCopyFromDelphiArray: {
                IntPtr src = r.ReadPointer();
                int srcLength = r.ReadInt32();
                object dest = Values.ReadObject(r);
                int srcStart = r.ReadInt32(), destStart = r.ReadInt32(), length = r.ReadInt32();
                End(r);
                byte[] a = ByteArray(dest, aOp);
                length = CheckRange(aOp, srcStart, srcLength, destStart, a.Length, length);
                if (length > 0) Marshal.Copy(src + srcStart, a, destStart, length);
                break;
            }
            case OpCopyToDelphiArray: {
                object srcObj = Values.ReadObject(r);
                IntPtr dest = r.ReadPointer();
                int destLength = r.ReadInt32();
                int srcStart = r.ReadInt32(), destStart = r.ReadInt32(), length = r.ReadInt32();
                End(r);
                byte[] a = ByteArray(srcObj, aOp);
                length = CheckRange(aOp, srcStart, a.Length, destStart, destLength, length);
                if (length > 0) {
                    if (dest == IntPtr.Zero) throw new ArgumentNullException("aDest", aOp + " got no native buffer.");
                    Marshal.Copy(a, srcStart, dest + destStart, length);
                }
                break;
            }
            case OpObjectMatch:
            case OpObjectTransform:
                throw new NotOfferedException(aOp);
            default:
                throw new NotSupportedException("Unknown operation \"" + aOp + "\".");
            }
            w.Tag1(Tag.End);
            return 0;
        }

        static object[] IndexArgs(PropertyInfo aProp, Item[] aIndex)
        {
            if (aIndex.Length == 0) return null;
            ParameterInfo[] ps = aProp.GetIndexParameters();
            var args = new object[ps.Length];
            for (int i = 0; i < ps.Length; i++)
                args[i] = Values.Convert(aIndex[i], ps[i].ParameterType, "Index " + (i + 1) + " of " + aProp.Name);
            return args;
        }

        static byte[] ByteArray(object aObj, string aOp)
        {
            var a = aObj as byte[];
            if (a == null)
                throw new ArgumentException(aOp + " needs a System.Byte[], got " + (aObj == null ? "null" : aObj.GetType().FullName) + ".");
            return a;
        }

        // Checks a copy of aLength elements from aSrcStart of a source of aSrcLength elements to aDestStart
        // of a destination of aDestLength elements; -1 copies everything from the source start on.
        // Returns the number of elements to copy.
        public static int CheckRange(string aOp, int aSrcStart, int aSrcLength, int aDestStart, int aDestLength, int aLength)
        {
            if (aSrcLength < 0 || aDestLength < 0)
                throw new ArgumentOutOfRangeException("aLength", aOp + ": a buffer length of " + Math.Min(aSrcLength, aDestLength) + " is negative.");
            if (aSrcStart < 0 || aSrcStart > aSrcLength)
                throw new ArgumentOutOfRangeException("aSrcStart", aOp + ": source start " + aSrcStart + " lies outside the source of " + aSrcLength + " elements.");
            if (aDestStart < 0 || aDestStart > aDestLength)
                throw new ArgumentOutOfRangeException("aDestStart", aOp + ": destination start " + aDestStart + " lies outside the destination of " + aDestLength + " elements.");
            if (aLength == -1) aLength = aSrcLength - aSrcStart;
            if (aLength < 0)
                throw new ArgumentOutOfRangeException("aLength", aOp + ": length " + aLength + " is negative.");
            if ((long)aSrcStart + aLength > aSrcLength)
                throw new ArgumentOutOfRangeException("aLength", aOp + ": " + aLength + " elements from " + aSrcStart + " exceed the source of " + aSrcLength + " elements.");
            if ((long)aDestStart + aLength > aDestLength)
                throw new ArgumentOutOfRangeException("aLength", aOp + ": " + aLength + " elements to " + aDestStart + " exceed the destination of " + aDestLength + " elements.");
            return aLength;
        }

        static void ObjectCreate(WireReader r)
        {
            ulong addr = r.ReadUInt64();
            string typeName = r.ReadName();
            uint id = (uint)r.ReadInt32();
            Item[] items = Values.ReadList(r);
            End(r);
            if (addr == 0) throw new ArgumentException("ObjectCreate needs the address of the native proxy.");
            Type t = Members.FindType(typeName);
            object obj;
            if (t.IsArray && t.GetArrayRank() == 1 && items.Length == 1 && items[0].Tag == Tag.Int32 &&
                Signatures.FixedList(id) == "Int32") {
                obj = Array.CreateInstance(t.GetElementType(), (int)items[0].Value);
            } else if (id == 0 && items.Length == 0 && t.IsValueType) {
                obj = Activator.CreateInstance(t);
            } else {
                if (t.IsAbstract) throw new MissingMethodException("Type " + t.FullName + " is abstract and cannot be created.");
                Invoker ctor = Members.Constructor(t, id);
                obj = ctor.Call(null, Arguments(items, items.Length, ctor, t));
            }
            ObjectTable.Map(addr, obj);
        }

        static int MethodCall(Spare aSpare, WireReader r, WireWriter w)
        {
            int at = r.Position;
            Item obj = Values.Read(r);
            string cls = r.ReadName(), name = r.ReadName();
            uint id = (uint)r.ReadInt32();
            int head = r.Position;
            Item[] items = Values.ReadList(r);
            End(r);
            Type t;
            object target = Target(obj, cls, out t);
            Invoker inv = Members.Method(t, name, id, target == null);
            if (obj.Tag == Tag.ObjectRef || obj.Tag == Tag.Null) {
                byte[] bytes = r.Head(head);
                ObjectTable.Mapping m = null;
                if (obj.Tag == Tag.ObjectRef) {
                    m = ObjectTable.Find(BitConverter.ToUInt64(bytes, at + 1));
                    if (!ReferenceEquals(m.Target, target)) m = null; // released meanwhile
                }
                if (m != null || obj.Tag == Tag.Null)
                    KeepSite(aSpare, new CallSite { Head = bytes, Target = m, Type = t, Invoker = inv });
            }
            return FinishCall(target, inv, Arguments(items, items.Length, inv, t), w);
        }

        // A kept member call: its arguments are read into the thread's scratch list, which is free again
        // before the member runs.
        static int RepeatCall(CallSite aSite, WireReader r, WireWriter w)
        {
            object[] args;
            try {
                int count;
                Item[] items = Values.ReadScratchList(r, out count);
                End(r);
                args = Arguments(items, count, aSite.Invoker, aSite.Type);
                Values.ClearScratch(items, count);
            } catch {
                Values.ClearScratch();
                throw;
            }
            object target = null;
            if (aSite.Target != null && (target = aSite.Target.Target) == null)
                throw new UnknownObjectException("No .NET object is mapped to the native address 0x" +
                                                 aSite.Target.Address.ToString("X") + ".");
            if (aSite.Invoker.ReturnsInt32 || !aSite.Invoker.ReturnsValue) return FinishCall(target, aSite.Invoker, args, w);
            object result = aSite.Invoker.Call(target, args);
            w.Tag1(Tag.List);
            ObjectTable.Mapping answer = aSite.Result;
            if (result != null && answer != null && ReferenceEquals(result, answer.Target)) {
                w.Item(Tag.ObjectRef, answer.Address);
            } else {
                int at = w.Length;
                Values.Write(w, result);
                if (w.Length == at + 9 && w.Buffer[at] == Tag.ObjectRef) aSite.Result = ObjectTable.AnswerFor(result);
            }
            w.Tag1(Tag.End);
            return 0;
        }

        // The call itself and its answer.
        static int FinishCall(object aTarget, Invoker aInvoker, object[] aArgs, WireWriter w)
        {
            if (aInvoker.ReturnsInt32) {
                int n = aInvoker.CallInt32(aTarget, aArgs);
                w.Tag1(Tag.List);
                w.Int32(n);
            } else {
                object result = aInvoker.Call(aTarget, aArgs);
                w.Tag1(Tag.List);
                if (aInvoker.ReturnsValue) Values.Write(w, result);
            }
            w.Tag1(Tag.End);
            return 0;
        }

        // A full display name loads as it is; a simple name ("System.Xml") is looked up in the global
        // assembly cache by that name, the newest version first.
        static void LoadFromGac(string aName)
        {
            try {
                Assembly.Load(aName);
            } catch (FileNotFoundException) {
                if (aName.IndexOf(',') >= 0) throw;
#pragma warning disable 618
                if (Assembly.LoadWithPartialName(aName) == null) throw;
#pragma warning restore 618
            }
        }

        static string AssemblyVersion(string aName)
        {
            if (aName == MiddleName) return sMiddleVersion;
            if (aName == AssemblyName) return Version;
            foreach (Assembly a in AppDomain.CurrentDomain.GetAssemblies()) {
                AssemblyName n = a.GetName();
                if (string.Equals(n.Name, aName, StringComparison.OrdinalIgnoreCase)) return n.Version.ToString();
            }
            throw new FileNotFoundException("No loaded assembly is named \"" + aName + "\".");
        }

        static Assembly ResolveFromUserPath(object aSender, ResolveEventArgs aArgs)
        {
            string dir = sUserPath;
            if (dir.Length == 0) return null;
            string file = Path.Combine(dir, new AssemblyName(aArgs.Name).Name + ".dll");
            return File.Exists(file) ? Assembly.LoadFrom(file) : null;
        }

        // Figures for tests and diagnostics: mapped proxies, ids not yet linked, live subscriptions.
        public static string Stats()
        {
            return ObjectTable.Count + " " + ObjectTable.PendingIds + " " + Events.Count;
        }
    }
}
