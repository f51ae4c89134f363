// The .NET side of the bridge: the entry points that the middle library calls, and every operation.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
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
        // A thread's reader and writer, kept for its next request. The middle library keeps one per thread
        // (NewContext) and hands it to each request of the thread, so that a request reads no thread-static
        // field. A request that arrives while another runs on the same thread (from an event handler)
        // takes fresh ones.
        sealed class Spare
        {
            public readonly WireReader Reader = new WireReader(IntPtr.Zero, 0);
            public WireWriter Writer = new WireWriter();
            // The member requests this thread made last, newest first.
            public readonly CallSite[] Sites = new CallSite[SiteCount];
            // The target that this thread's requests looked up last.
            public ObjectTable.Mapping Recent;
            // Set while a request of this thread uses them.
            public bool Busy;
        }

        // A member request as far as the member's own items: the request's first bytes up to there,
        // apart from the proxy address among them, and what they named. The same bytes name the same
        // member again for a target of the same type, so a repeated request skips the names and the
        // lookups; the target is looked up by its address each time. Only requests that name their
        // target by a proxy address, or none (a static member), are kept, and ObjectCreate. A site
        // holds no object.
        sealed class CallSite
        {
            public HeadPattern Head;
            public int AddressAt;  // where the proxy address lies in Head, or -1
            public bool HasTarget; // the address names the target (ObjectCreate's names the new proxy)
            public Type Type;      // the target's exact type, or the type of the static member
            public Member Member;
        }
        const int SiteCount = 16;

        // ObjectDestroy as far as its address: a release, as frequent as a creation, skips the name
        // lookup (and keeps the member requests' sites to themselves).
        static readonly HeadPattern ReleaseHead = ReleaseBytes();
        const int ReleaseLength = 1 + 4 + 13 + 1 + 8 + 1;

        static HeadPattern ReleaseBytes()
        {
            var w = new WireWriter();
            w.String("ObjectDestroy");
            w.Tag1(Tag.ObjectRef);
            var head = new byte[w.Length];
            Array.Copy(w.Buffer, head, head.Length);
            return new HeadPattern(head, -1);
        }

        // A release as far as its address; false, having done nothing, when the request is another (the
        // caller has checked the length).
        static bool RunRelease(WireReader r, WireWriter w, int aLength)
        {
            if (!r.SkipHead(ReleaseHead)) return false;
            ulong addr = r.UInt64At(ReleaseLength - 9);
            r.Rewind(ReleaseLength - 1);
            End(r);
            ObjectTable.Unmap(addr);
            w.Tag1(Tag.End);
            return true;
        }

        // Runs a request that begins as a kept one; false, having done nothing, when none fits.
        static bool RunKept(Spare aSpare, WireReader aR, WireWriter aW)
        {
            CallSite[] sites = aSpare.Sites;
            object target = null;
            ulong address = 0;
            bool lookedUp = false;
            for (int i = 0; i < sites.Length; i++) {
                CallSite s = sites[i];
                if (s == null) return false;
                if (!aR.SkipHead(s.Head)) continue;
                object on = null;
                ulong a = 0;
                if (s.AddressAt >= 0) {
                    a = aR.UInt64At(s.AddressAt);
                    if (s.HasTarget) {
                        if (!lookedUp || a != address) {
                            // The proxy called last, without a call; any other through the table.
                            ObjectTable.Mapping recent = aSpare.Recent;
                            target = recent != null && recent.Address == a ? recent.Target : null;
                            if (target == null) target = ObjectTable.ByAddress(a, ref aSpare.Recent);
                            address = a;
                            lookedUp = true;
                        }
                        if (target == null || !ReferenceEquals(target.GetType(), s.Type)) continue;
                        on = target;
                    }
                }
                if (i > 0) {
                    Array.Copy(sites, 0, sites, 1, i);
                    sites[0] = s;
                }
                s.Member.Run(on, a, aR, aW);
                return true;
            }
            return false;
        }

        // Keeps a member request whose member was found: aHead bytes, with the object item at aObjectAt.
        static void Keep(Spare aSpare, WireReader aR, int aHead, byte aObjectTag, int aObjectAt, bool aHasTarget, Type aType,
                         Member aMember)
        {
            int addressAt = aObjectTag == Tag.Null ? -1 : aObjectAt + 1;
            var site = new CallSite {
                Head = aR.Head(aHead, addressAt), AddressAt = addressAt, HasTarget = aHasTarget, Type = aType, Member = aMember
            };
            CallSite[] sites = aSpare.Sites;
            Array.Copy(sites, 0, sites, 1, sites.Length - 1);
            sites[0] = site;
        }
        // Called once by the middle library after it has loaded this assembly.
        public static void Start(IntPtr aRaiser, string aMiddleVersion)
        {
            sMiddleVersion = aMiddleVersion ?? "";
            Events.SetRaiser(aRaiser);
            AppDomain.CurrentDomain.AssemblyResolve += ResolveFromUserPath;
        }

        // Called by the middle library once per thread: the context that it hands to the thread's requests.
        public static object NewContext() { return new Spare(); }

        // What the middle library hands a request besides its bytes, laid out as it declares it: the
        // buffer that the answer is written into where it fits, and room for the result code and the
        // answer's length.
        [StructLayout(LayoutKind.Sequential)]
        unsafe struct Exchange
        {
            public byte* Buffer;
            public int Capacity;
            public int Result;
            public int Length;
        }

        // One request, with the calling thread's context (from NewContext, or null). The answer's length
        // and the result code go into the exchange; the answer itself into its buffer where it fits
        // (null is returned), else it is the first bytes of the returned buffer, which the middle library
        // copies at once. Nothing escapes as an exception.
        public static byte[] Execute(IntPtr aRequest, int aLength, IntPtr aExchange, object aContext)
        {
            var spare = aContext as Spare;
            if (spare == null || spare.Busy) spare = new Spare();
            spare.Busy = true;
            int rc;
            // The work lies in methods of their own: the runtime keeps every variable of a method with
            // an exception handler in memory, on each use.
            try {
                rc = Serve(spare, aRequest, aLength);
            } catch (Exception e) {
                rc = GeneralError;
                spare.Writer.Clear();
                WriteErrors(spare.Writer, e);
            }
            return Finish(spare, rc, aExchange);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int Serve(Spare aSpare, IntPtr aRequest, int aLength)
        {
            WireWriter w = aSpare.Writer;
            w.Clear();
            WireReader r = aSpare.Reader;
            r.Reset(aRequest, aLength);
            if (aLength == ReleaseLength && RunRelease(r, w, aLength)) return 0;
            if (RunKept(aSpare, r, w)) return 0;
            return Run(aSpare, r, w);
        }

        // Hands the answer over and lets go of the context.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static unsafe byte[] Finish(Spare aSpare, int aResult, IntPtr aExchange)
        {
            WireWriter w = aSpare.Writer;
            var x = (Exchange*)aExchange;
            int n = w.Length;
            x->Result = aResult;
            x->Length = n;
            byte[] answer = w.Buffer;
            aSpare.Reader.Clear();
            if (x->Buffer != null && n <= x->Capacity) {
                fixed (byte* from = answer) {
                    if (n <= 32 && x->Capacity >= 32 && answer.Length >= 32) {
                        // Most answers are this short: four words, whatever their length.
                        var to = (ulong*)x->Buffer;
                        to[0] = ((ulong*)from)[0];
                        to[1] = ((ulong*)from)[1];
                        to[2] = ((ulong*)from)[2];
                        to[3] = ((ulong*)from)[3];
                    } else {
                        Buffer.MemoryCopy(from, x->Buffer, x->Capacity, n);
                    }
                }
                answer = null;
            } else if (answer.Length > KeptWriterSize) {
                // A thread keeps its writer for the next request, unless a large answer made it large.
                aSpare.Writer = new WireWriter();
            }
            aSpare.Busy = false;
            return answer;
        }

        // A request that no kept one fits.
        static int Run(Spare aSpare, WireReader r, WireWriter w)
        {
            r.Rewind(0);
            WireReader.CachedName op = r.ReadCachedName();
            string name = op != null ? op.Value : r.RawString();
            int code = op == null ? OpCode(name) : op.Code >= 0 ? op.Code : (op.Code = OpCode(name));
            switch (code) {
            case OpObjectCreate:
            case OpMethodCall:
            case OpGetPropValue:
            case OpSetPropValue:
            case OpGetFieldValue:
            case OpSetFieldValue:
                MemberRequest(aSpare, code, r, w);
                return 0;
            }
            return Dispatch(code, name, r, w);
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

        static void End(WireReader aR) { aR.EndOfRequest(); }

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

        // The operations by number.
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
        // Looked up once per thread and name (the reader's name cache keeps the number).
        static int OpCode(string aName)
        {
            for (int i = 0; i < Operations.Length; i++)
                if (Operations[i] == aName) return i;
            return Operations.Length;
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

        // ObjectCreate, MethodCall and the property and field operations: the names are read and every
        // item checked, the member is found, then it runs on its items (read again), and the request is
        // kept for the next one that begins with the same bytes.
        static void MemberRequest(Spare aSpare, int aCode, WireReader r, WireWriter w)
        {
            if (aCode == OpObjectCreate) {
                int addressAt = r.Position;
                ulong addr = r.ReadUInt64();
                string typeName = r.ReadName();
                uint id = (uint)r.ReadInt32();
                int head = r.Position;
                Values.ReadList(r);
                End(r);
                if (addr == 0) throw new ArgumentException("ObjectCreate needs the address of the native proxy.");
                Type created = Members.FindType(typeName);
                Member creator = Members.Create(created, id);
                Keep(aSpare, r, head, Tag.UInt64, addressAt, false, created, creator);
                r.Rewind(head);
                creator.Run(null, addr, r, w);
                return;
            }
            int objectAt = r.Position;
            Item obj = Values.Read(r);
            string cls = r.ReadName(), name = r.ReadName();
            uint sigId = aCode == OpMethodCall ? (uint)r.ReadInt32() : 0;
            int start = r.Position;
            if (aCode == OpSetPropValue || aCode == OpSetFieldValue) Values.Read(r);
            if (aCode != OpGetFieldValue && aCode != OpSetFieldValue) Values.ReadList(r);
            End(r);
            Type t;
            object target = Target(obj, cls, out t);
            bool isStatic = target == null;
            Member m;
            switch (aCode) {
            case OpMethodCall: m = Members.Method(t, name, sigId, isStatic); break;
            case OpGetPropValue: m = Members.Property(t, name, isStatic, false); break;
            case OpSetPropValue: m = Members.Property(t, name, isStatic, true); break;
            case OpGetFieldValue: m = Members.Field(t, name, isStatic, false); break;
            default: m = Members.Field(t, name, isStatic, true); break;
            }
            if (isStatic ? obj.Tag == Tag.Null : obj.Tag == Tag.ObjectRef)
                Keep(aSpare, r, start, obj.Tag, objectAt, !isStatic, t, m);
            r.Rewind(start);
            m.Run(target, 0, r, w);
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
