// Finding types, methods, constructors, properties and fields, and running them on a request's items:
// through reflection for a member's first calls, through a typed path built for it after that.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Reflection.Emit;

namespace Oxbrel.Duvolen.Right
{
    public class MemberNotFoundException : Exception
    {
        public MemberNotFoundException(string aMessage) : base(aMessage) {}
    }

    // The typed path of one member: reads the request's remaining items, runs the member and writes the
    // answer. It returns false, having run nothing and written nothing, when the items are not the
    // plain ones it reads; the general path then reads them again and answers as it always does.
    public delegate bool FastCall(object aTarget, ulong aAddress, WireReader aR, WireWriter aW);

    // A member as requests name it (a method with its signature ID, a constructor, a property, a
    // field), shared by all threads. It is run on the items that follow a request's names.
    public abstract class Member
    {
        // A member's first calls go through reflection: building the typed path costs more than a few
        // reflection calls, so a member that is called once or twice never pays for it.
        public const int CallsBeforeCompiling = 2;

        // Written only until the typed path exists (or is known to be impossible), so that calls
        // of other threads find nothing here that they write.
        int mCalls;
        volatile bool mNoFast;
        volatile FastCall mFast;

        public readonly Type Owner; // the target's or the static member's type, as error messages name it

        protected Member(Type aOwner) { Owner = aOwner; }

        // Runs the member on the items from the reader's position on and writes the answer.
        public void Run(object aTarget, ulong aAddress, WireReader aR, WireWriter aW)
        {
            FastCall fast = mFast;
            if (fast == null && !mNoFast && ++mCalls > CallsBeforeCompiling) fast = Compile();
            if (fast != null) {
                int at = aR.Position;
                if (fast(aTarget, aAddress, aR, aW)) return;
                aR.Rewind(at);
            }
            RunGeneral(aTarget, aAddress, aR, aW);
        }

        // True once the typed path has been built (for tests and diagnostics).
        public bool IsCompiled { get { return mFast != null; } }

        FastCall Compile()
        {
            FastCall fast = null;
            try {
                fast = Build();
            } catch (Exception) {
                // Whatever the generator refuses keeps the general path.
            }
            if (fast == null) mNoFast = true;
            else mFast = fast;
            return fast;
        }

        // The typed path, or null where there is none.
        protected abstract FastCall Build();

        // Through reflection, each item converted on its own; every error is reported here.
        protected abstract void RunGeneral(object aTarget, ulong aAddress, WireReader aR, WireWriter aW);

        // The items of the argument list and the end of the request, for aUse (which may not run .NET
        // code of the call: the items are in the thread's scratch array, cleared afterwards).
        protected static void WithItems(WireReader aR, Action<Item[], int> aUse)
        {
            int count;
            Item[] items;
            try {
                items = Values.ReadScratchList(aR, out count);
                aR.EndOfRequest();
                aUse(items, count);
            } finally {
                Values.ClearScratch();
            }
        }
    }

    // A method or constructor, found by its signature ID.
    public sealed class MethodMember : Member
    {
        public readonly MethodBase Method;
        public readonly Type[] ParamTypes;
        public readonly string[] ParamNames;
        public readonly bool ReturnsValue;

        public MethodMember(Type aOwner, MethodBase aMethod) : base(aOwner)
        {
            Method = aMethod;
            ParameterInfo[] ps = aMethod.GetParameters();
            ParamTypes = new Type[ps.Length];
            ParamNames = new string[ps.Length];
            for (int i = 0; i < ps.Length; i++) {
                ParamTypes[i] = ps[i].ParameterType;
                ParamNames[i] = ps[i].Name;
            }
            var mi = aMethod as MethodInfo;
            ReturnsValue = mi == null || mi.ReturnType != typeof(void);
        }

        // The first aCount items as the member's arguments.
        public object[] Arguments(Item[] aItems, int aCount)
        {
            if (aCount != ParamTypes.Length)
                throw new ArgumentException(Owner.FullName + "." + Method.Name + " takes " + ParamTypes.Length +
                                            " parameters, the request carries " + aCount + ".");
            if (aCount == 0) return NoArguments;
            var args = new object[aCount];
            for (int i = 0; i < args.Length; i++) {
                string problem;
                if (!Values.TryConvert(aItems[i], ParamTypes[i], out args[i], out problem))
                    throw new ArgumentException("Parameter " + (i + 1) + " (" + ParamNames[i] + ") of " + Owner.FullName + "." +
                                                Method.Name + " " + problem);
            }
            return args;
        }

        static readonly object[] NoArguments = new object[0];

        // A reflection call wraps what the member raised; the error block unwraps it again.
        public object Invoke(object aTarget, object[] aArgs)
        {
            var ci = Method as ConstructorInfo;
            return ci != null ? ci.Invoke(aArgs) : Method.Invoke(aTarget, aArgs);
        }

        object[] ReadArguments(WireReader aR)
        {
            object[] args = null;
            WithItems(aR, (items, count) => args = Arguments(items, count));
            return args;
        }

        protected override void RunGeneral(object aTarget, ulong aAddress, WireReader aR, WireWriter aW)
        {
            object result = Invoke(aTarget, ReadArguments(aR));
            aW.Tag1(Tag.List);
            if (ReturnsValue) Values.Write(aW, result);
            aW.Tag1(Tag.End);
        }

        // A constructor's part of ObjectCreate: the new object, mapped to aAddress.
        public void Create(ulong aAddress, WireReader aR)
        {
            ObjectTable.Map(aAddress, Invoke(null, ReadArguments(aR)));
        }

        protected override FastCall Build()
        {
            var mi = Method as MethodInfo;
            if (mi == null) return null; // constructors are built by their Creator
            var b = new FastBuilder(Method.Name);
            b.Require("TakeTag", Tag.List);
            FastBuilder.Arg[] args = b.ReadAll(ParamTypes, true);
            if (args == null) return null;
            b.Require("TakeEnds");
            if (!mi.IsStatic) b.LoadTarget(mi.DeclaringType);
            b.PushAll(args);
            b.CallMember(mi);
            return b.FinishWithResult(mi.ReturnType, true);
        }

        public FastCall BuildCreate()
        {
            var ci = (ConstructorInfo)Method;
            var b = new FastBuilder(".ctor");
            b.RequireAddress();
            b.Require("TakeTag", Tag.List);
            FastBuilder.Arg[] args = b.ReadAll(ParamTypes, true);
            if (args == null) return null;
            b.Require("TakeEnds");
            b.PushAll(args);
            b.NewAndMap(ci);
            return b.FinishEmpty();
        }
    }

    // ObjectCreate of one type with one signature ID: a constructor, a one-dimensional array of a
    // given length, or the default value of a value type.
    public sealed class Creator : Member
    {
        readonly uint mId;

        public Creator(Type aType, uint aId) : base(aType) { mId = aId; }

        bool IsArrayOfLength { get { return Owner.IsArray && Owner.GetArrayRank() == 1 && Signatures.FixedList(mId) == "Int32"; } }
        bool IsDefaultValue { get { return mId == 0 && Owner.IsValueType; } }

        protected override void RunGeneral(object aTarget, ulong aAddress, WireReader aR, WireWriter aW)
        {
            int at = aR.Position;
            Item[] items = Values.ReadList(aR);
            aR.EndOfRequest();
            if (aAddress == 0) throw new ArgumentException("ObjectCreate needs the address of the native proxy.");
            if (IsArrayOfLength && items.Length == 1 && items[0].Tag == Tag.Int32) {
                ObjectTable.Map(aAddress, Array.CreateInstance(Owner.GetElementType(), (int)items[0].Value));
            } else if (IsDefaultValue && items.Length == 0) {
                ObjectTable.Map(aAddress, Activator.CreateInstance(Owner));
            } else {
                if (Owner.IsAbstract) throw new MissingMethodException("Type " + Owner.FullName + " is abstract and cannot be created.");
                aR.Rewind(at);
                Members.Constructor(Owner, mId).Create(aAddress, aR);
            }
            aW.Tag1(Tag.End);
        }

        protected override FastCall Build()
        {
            if (IsArrayOfLength) {
                Type element = Owner.GetElementType();
                return (aTarget, aAddress, aR, aW) => {
                    int length;
                    if (aAddress == 0 || !aR.TakeTag(Tag.List) || !aR.TakeInt32(out length) || !aR.TakeEnds()) return false;
                    ObjectTable.Map(aAddress, Array.CreateInstance(element, length));
                    aW.Tag1(Tag.End);
                    return true;
                };
            }
            if (IsDefaultValue) {
                Type type = Owner;
                return (aTarget, aAddress, aR, aW) => {
                    if (aAddress == 0 || !aR.TakeTag(Tag.List) || !aR.TakeEnds()) return false;
                    ObjectTable.Map(aAddress, Activator.CreateInstance(type));
                    aW.Tag1(Tag.End);
                    return true;
                };
            }
            if (Owner.IsAbstract) return null;
            return Members.Constructor(Owner, mId).BuildCreate();
        }
    }

    // The properties of one name (static or instance) of a type; which one a request means depends on
    // the number and the values of its index items.
    public sealed class PropertyMember : Member
    {
        readonly string mName;
        readonly bool mStatic;
        readonly bool mWrite;
        readonly PropertyInfo[] mCandidates;
        readonly ParameterInfo[][] mIndexes;

        public PropertyMember(Type aType, string aName, bool aStatic, bool aWrite) : base(aType)
        {
            mName = aName;
            mStatic = aStatic;
            mWrite = aWrite;
            var found = new List<PropertyInfo>();
            foreach (PropertyInfo p in aType.GetProperties(Members.Flags(aStatic)))
                if (p.Name == aName) found.Add(p);
            mCandidates = found.ToArray();
            mIndexes = new ParameterInfo[mCandidates.Length][];
            for (int i = 0; i < mCandidates.Length; i++) mIndexes[i] = mCandidates[i].GetIndexParameters();
        }

        // The property that fits the index values. A null index value fits a value-type index only
        // where no property takes it as it is.
        PropertyInfo Pick(Item[] aIndex)
        {
            PropertyInfo found = Pick(aIndex, false) ?? Pick(aIndex, true);
            if (found == null)
                throw new MemberNotFoundException((mStatic ? "Static property " : "Property ") + Owner.FullName + "." + mName +
                                                  (aIndex.Length > 0 ? " with " + aIndex.Length + " index values" : "") + " does not exist.");
            return found;
        }

        PropertyInfo Pick(Item[] aIndex, bool aNullForValues)
        {
            PropertyInfo found = null;
            for (int c = 0; c < mCandidates.Length; c++) {
                PropertyInfo p = mCandidates[c];
                ParameterInfo[] ip = mIndexes[c];
                if (ip.Length != aIndex.Length) continue;
                bool fits = true;
                for (int i = 0; i < ip.Length && fits; i++) {
                    Type t = ip[i].ParameterType;
                    object v = aIndex[i].Value;
                    fits = v == null ? aNullForValues || !t.IsValueType
                                     : t.IsInstanceOfType(v) || (t.IsEnum && aIndex[i].Tag == Tag.Int32);
                }
                if (!fits) continue;
                if (found == null || p.DeclaringType.IsSubclassOf(found.DeclaringType)) found = p;
                else if (!found.DeclaringType.IsSubclassOf(p.DeclaringType))
                    throw new AmbiguousMatchException("Property " + Owner.FullName + "." + mName + " is ambiguous for these index values.");
            }
            return found;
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

        protected override void RunGeneral(object aTarget, ulong aAddress, WireReader aR, WireWriter aW)
        {
            if (mWrite) {
                Item value = Values.Read(aR);
                Item[] index = Values.ReadList(aR);
                aR.EndOfRequest();
                PropertyInfo p = Pick(index);
                if (!p.CanWrite || p.GetSetMethod() == null)
                    throw new MemberNotFoundException("Property " + Owner.FullName + "." + mName + " cannot be written.");
                p.SetValue(aTarget, Values.Convert(value, p.PropertyType, "The value of " + Owner.FullName + "." + mName), IndexArgs(p, index));
            } else {
                Item[] index = Values.ReadList(aR);
                aR.EndOfRequest();
                PropertyInfo p = Pick(index);
                if (!p.CanRead || p.GetGetMethod() == null)
                    throw new MemberNotFoundException("Property " + Owner.FullName + "." + mName + " cannot be read.");
                Values.Write(aW, p.GetValue(aTarget, IndexArgs(p, index)));
            }
            aW.Tag1(Tag.End);
        }

        // Only a name with one property has a typed path: the choice then never depends on the values.
        // Its index items are read only where reading them decides exactly as the choice does.
        protected override FastCall Build()
        {
            if (mCandidates.Length != 1) return null;
            PropertyInfo p = mCandidates[0];
            MethodInfo accessor = mWrite ? p.GetSetMethod() : p.GetGetMethod();
            if (accessor == null || (mWrite ? !p.CanWrite : !p.CanRead)) return null;
            var indexTypes = new Type[mIndexes[0].Length];
            for (int i = 0; i < indexTypes.Length; i++) indexTypes[i] = mIndexes[0][i].ParameterType;
            var b = new FastBuilder(mName);
            FastBuilder.Arg value = null;
            if (mWrite && (value = b.Read(p.PropertyType, true)) == null) return null;
            b.Require("TakeTag", Tag.List);
            FastBuilder.Arg[] index = b.ReadAll(indexTypes, false);
            if (index == null) return null;
            b.Require("TakeEnds");
            if (!accessor.IsStatic) b.LoadTarget(accessor.DeclaringType);
            b.PushAll(index);
            if (mWrite) b.Push(value);
            b.CallMember(accessor);
            return mWrite ? b.FinishEmpty() : b.FinishWithResult(p.PropertyType, false);
        }
    }

    // A field, read or written.
    public sealed class FieldMember : Member
    {
        readonly FieldInfo mField;
        readonly bool mWrite;

        public FieldMember(Type aOwner, FieldInfo aField, bool aWrite) : base(aOwner)
        {
            mField = aField;
            mWrite = aWrite;
        }

        bool IsReadOnly { get { return mField.IsInitOnly || mField.IsLiteral; } }

        protected override void RunGeneral(object aTarget, ulong aAddress, WireReader aR, WireWriter aW)
        {
            if (mWrite) {
                Item value = Values.Read(aR);
                aR.EndOfRequest();
                if (IsReadOnly) throw new FieldAccessException("Field " + Owner.FullName + "." + mField.Name + " is read-only.");
                mField.SetValue(aTarget, Values.Convert(value, mField.FieldType, "The value of " + Owner.FullName + "." + mField.Name));
            } else {
                aR.EndOfRequest();
                Values.Write(aW, mField.GetValue(aTarget));
            }
            aW.Tag1(Tag.End);
        }

        protected override FastCall Build()
        {
            if (mWrite && IsReadOnly) return null;
            if (mField.IsLiteral) {
                // A constant has no storage to load from; its value never changes.
                object constant = mField.GetValue(null);
                return (aTarget, aAddress, aR, aW) => {
                    if (!aR.TakeEnd()) return false;
                    Values.Write(aW, constant);
                    aW.Tag1(Tag.End);
                    return true;
                };
            }
            var b = new FastBuilder(mField.Name);
            FastBuilder.Arg value = null;
            if (mWrite && (value = b.Read(mField.FieldType, true)) == null) return null;
            b.Require("TakeEnd");
            if (!mField.IsStatic) b.LoadTarget(mField.DeclaringType);
            if (mWrite) {
                b.Push(value);
                b.StoreField(mField);
                return b.FinishEmpty();
            }
            b.LoadField(mField);
            return b.FinishWithResult(mField.FieldType, false);
        }
    }

    // Emits a member's typed path as one dynamic method
    // bool (Type[] aTypes, object aTarget, ulong aAddress, WireReader aR, WireWriter aW),
    // bound to aTypes, the types that items are converted to at run time.
    public sealed class FastBuilder
    {
        const int ArgTypes = 0, ArgTarget = 1, ArgAddress = 2, ArgReader = 3, ArgWriter = 4;

        // How a read item is pushed as its parameter.
        public sealed class Arg
        {
            public LocalBuilder Local;
            public Type Type;
            public int How;
        }
        const int AsIs = 0, CastFromObject = 1, UnboxFromObject = 2;

        readonly DynamicMethod mMethod;
        readonly ILGenerator mIL;
        readonly Label mBail;
        readonly List<Type> mTypes = new List<Type>();

        static readonly Type[] Signature = { typeof(Type[]), typeof(object), typeof(ulong), typeof(WireReader), typeof(WireWriter) };

        public FastBuilder(string aName)
        {
            mMethod = new DynamicMethod("Fast" + aName, typeof(bool), Signature, typeof(FastBuilder).Module, true);
            mIL = mMethod.GetILGenerator();
            mBail = mIL.DefineLabel();
        }

        static MethodInfo ReaderMethod(string aName) { return typeof(WireReader).GetMethod(aName); }

        // A reader check: leave for the general path when it answers false.
        public void Require(string aReader)
        {
            mIL.Emit(OpCodes.Ldarg, ArgReader);
            mIL.Emit(OpCodes.Call, ReaderMethod(aReader));
            mIL.Emit(OpCodes.Brfalse, mBail);
        }

        // A proxy address of 0 is left to the general path, which refuses it.
        public void RequireAddress()
        {
            mIL.Emit(OpCodes.Ldarg, ArgAddress);
            mIL.Emit(OpCodes.Brfalse, mBail);
        }

        public void Require(string aReader, byte aTag)
        {
            mIL.Emit(OpCodes.Ldarg, ArgReader);
            mIL.Emit(OpCodes.Ldc_I4, (int)aTag);
            mIL.Emit(OpCodes.Call, ReaderMethod(aReader));
            mIL.Emit(OpCodes.Brfalse, mBail);
        }

        // The reader of an item that carries exactly a value of aType, or null.
        static string TypedReader(Type aType)
        {
            if (aType.IsEnum) return Enum.GetUnderlyingType(aType) == typeof(int) ? "TakeInt32" : null;
            if (aType == typeof(IntPtr)) return "TakeIntPtr";
            switch (Type.GetTypeCode(aType)) {
            case TypeCode.Boolean: return "TakeBoolean";
            case TypeCode.Byte: return "TakeByte";
            case TypeCode.SByte: return "TakeSByte";
            case TypeCode.Int16: return "TakeInt16";
            case TypeCode.UInt16: return "TakeUInt16";
            case TypeCode.Int32: return "TakeInt32";
            case TypeCode.UInt32: return "TakeUInt32";
            case TypeCode.Int64: return "TakeInt64";
            case TypeCode.UInt64: return "TakeUInt64";
            case TypeCode.Char: return "TakeChar";
            case TypeCode.Single: return "TakeSingle";
            case TypeCode.Double: return "TakeDouble";
            case TypeCode.Decimal: return "TakeDecimal";
            case TypeCode.String: return "TakeString";
            }
            return null;
        }

        // Reads the next item for a parameter of aType. Value types other than the plain ones are
        // converted as the general path converts them, if aConverting allows it; pointers and
        // references are not read here. Null when the type is not read this way.
        public Arg Read(Type aType, bool aConverting)
        {
            if (aType.IsPointer || aType.IsByRef || aType.IsByRefLike || aType.ContainsGenericParameters) return null;
            var arg = new Arg { Type = aType };
            string typed = TypedReader(aType);
            if (typed != null) {
                MethodInfo reader = ReaderMethod(typed);
                arg.Local = mIL.DeclareLocal(reader.GetParameters()[0].ParameterType.GetElementType());
                arg.How = AsIs;
                mIL.Emit(OpCodes.Ldarg, ArgReader);
                mIL.Emit(OpCodes.Ldloca, arg.Local);
                mIL.Emit(OpCodes.Call, reader);
                mIL.Emit(OpCodes.Brfalse, mBail);
                return arg;
            }
            arg.Local = mIL.DeclareLocal(typeof(object));
            if (!aType.IsValueType) {
                // Any item is an object; a null fits, anything else must be of the parameter's type.
                arg.How = aType == typeof(object) ? AsIs : CastFromObject;
                mIL.Emit(OpCodes.Ldarg, ArgReader);
                mIL.Emit(OpCodes.Ldloca, arg.Local);
                mIL.Emit(OpCodes.Call, ReaderMethod("TakeValue"));
                mIL.Emit(OpCodes.Brfalse, mBail);
                if (arg.How == CastFromObject) {
                    Label fits = mIL.DefineLabel();
                    mIL.Emit(OpCodes.Ldloc, arg.Local);
                    mIL.Emit(OpCodes.Brfalse, fits);
                    mIL.Emit(OpCodes.Ldloc, arg.Local);
                    mIL.Emit(OpCodes.Isinst, aType);
                    mIL.Emit(OpCodes.Brfalse, mBail);
                    mIL.MarkLabel(fits);
                }
                return arg;
            }
            if (!aConverting) return null;
            arg.How = UnboxFromObject;
            mIL.Emit(OpCodes.Ldarg, ArgReader);
            mIL.Emit(OpCodes.Ldarg, ArgTypes);
            mIL.Emit(OpCodes.Ldc_I4, mTypes.Count);
            mIL.Emit(OpCodes.Ldelem_Ref);
            mIL.Emit(OpCodes.Ldloca, arg.Local);
            mIL.Emit(OpCodes.Call, typeof(Values).GetMethod("TakeConverted"));
            mIL.Emit(OpCodes.Brfalse, mBail);
            mTypes.Add(aType);
            return arg;
        }

        public Arg[] ReadAll(Type[] aTypes, bool aConverting)
        {
            var args = new Arg[aTypes.Length];
            for (int i = 0; i < args.Length; i++)
                if ((args[i] = Read(aTypes[i], aConverting)) == null) return null;
            return args;
        }

        public void Push(Arg aArg)
        {
            mIL.Emit(OpCodes.Ldloc, aArg.Local);
            if (aArg.How == CastFromObject) mIL.Emit(OpCodes.Castclass, aArg.Type);
            else if (aArg.How == UnboxFromObject) mIL.Emit(OpCodes.Unbox_Any, aArg.Type);
        }

        public void PushAll(Arg[] aArgs)
        {
            foreach (Arg a in aArgs) Push(a);
        }

        // The target as the member's declaring type: a value type in its box, so that the member
        // works on the mapped value itself as a reflection call does.
        public void LoadTarget(Type aDeclaring)
        {
            mIL.Emit(OpCodes.Ldarg, ArgTarget);
            mIL.Emit(aDeclaring.IsValueType ? OpCodes.Unbox : OpCodes.Castclass, aDeclaring);
        }

        // A one-dimensional array's Get and Set are its element instructions.
        public void CallMember(MethodInfo aMethod)
        {
            Type decl = aMethod.DeclaringType;
            if (decl.IsArray) {
                if (decl != decl.GetElementType().MakeArrayType()) throw new NotSupportedException("array");
                if (aMethod.Name == "Get" && aMethod.GetParameters().Length == 1) mIL.Emit(OpCodes.Ldelem, decl.GetElementType());
                else if (aMethod.Name == "Set" && aMethod.GetParameters().Length == 2) mIL.Emit(OpCodes.Stelem, decl.GetElementType());
                else throw new NotSupportedException("array");
                return;
            }
            mIL.Emit(aMethod.IsStatic || decl.IsValueType ? OpCodes.Call : OpCodes.Callvirt, aMethod);
        }

        public void LoadField(FieldInfo aField) { mIL.Emit(aField.IsStatic ? OpCodes.Ldsfld : OpCodes.Ldfld, aField); }
        public void StoreField(FieldInfo aField) { mIL.Emit(aField.IsStatic ? OpCodes.Stsfld : OpCodes.Stfld, aField); }

        public void NewAndMap(ConstructorInfo aCtor)
        {
            mIL.Emit(OpCodes.Newobj, aCtor);
            if (aCtor.DeclaringType.IsValueType) mIL.Emit(OpCodes.Box, aCtor.DeclaringType);
            LocalBuilder obj = mIL.DeclareLocal(typeof(object));
            mIL.Emit(OpCodes.Stloc, obj);
            mIL.Emit(OpCodes.Ldarg, ArgAddress);
            mIL.Emit(OpCodes.Ldloc, obj);
            mIL.Emit(OpCodes.Call, typeof(ObjectTable).GetMethod("Map"));
        }

        void WriteTag(byte aTag)
        {
            mIL.Emit(OpCodes.Ldarg, ArgWriter);
            mIL.Emit(OpCodes.Ldc_I4, (int)aTag);
            mIL.Emit(OpCodes.Call, typeof(WireWriter).GetMethod("Tag1"));
        }

        // The value of aType on the stack as the answer's item (within a list for a method's result).
        public FastCall FinishWithResult(Type aType, bool aInList)
        {
            LocalBuilder result = null;
            MethodInfo writer = null;
            if (aType != typeof(void)) {
                writer = Values.TypedWriter(aType);
                if (writer == null && aType.IsValueType) mIL.Emit(OpCodes.Box, aType);
                result = mIL.DeclareLocal(writer != null ? writer.GetParameters()[1].ParameterType : typeof(object));
                mIL.Emit(OpCodes.Stloc, result);
            }
            if (aInList) WriteTag(Tag.List);
            if (result != null) {
                mIL.Emit(OpCodes.Ldarg, ArgWriter);
                mIL.Emit(OpCodes.Ldloc, result);
                mIL.Emit(OpCodes.Call, writer ?? typeof(Values).GetMethod("Write"));
            }
            return FinishEmpty();
        }

        // The answer's end item; the typed path is done.
        public FastCall FinishEmpty()
        {
            WriteTag(Tag.End);
            mIL.Emit(OpCodes.Ldc_I4_1);
            mIL.Emit(OpCodes.Ret);
            mIL.MarkLabel(mBail);
            mIL.Emit(OpCodes.Ldc_I4_0);
            mIL.Emit(OpCodes.Ret);
            return (FastCall)mMethod.CreateDelegate(typeof(FastCall), mTypes.ToArray());
        }
    }

    public static class Members
    {
        // What a member is looked up as.
        public const int KindMethod = 0, KindCreate = 1, KindGet = 2, KindSet = 3, KindFieldGet = 4, KindFieldSet = 5,
                         KindConstructor = 6;

        sealed class Key : IEquatable<Key>
        {
            public Type Type;
            public string Name;
            public uint Id;
            public int Kind;
            public bool IsStatic;
            public bool Equals(Key o) { return o != null && Type == o.Type && Name == o.Name && Id == o.Id && Kind == o.Kind && IsStatic == o.IsStatic; }
            public override bool Equals(object o) { return Equals(o as Key); }
            public override int GetHashCode() { return ((Type.GetHashCode() * 31 + Name.GetHashCode()) * 31 + (int)Id) * 31 + Kind * 2 + (IsStatic ? 1 : 0); }
        }

        // Read without a lock (a Hashtable takes any number of readers beside one writer) and written under
        // its own lock. Compiling a Hashtable's code costs a fraction of a generic concurrent table's, at
        // the first request.
        static readonly Hashtable sTypes = new Hashtable();
        static readonly Hashtable sMembers = new Hashtable();

        public static BindingFlags Flags(bool aStatic)
        {
            return BindingFlags.Public | (aStatic ? BindingFlags.Static | BindingFlags.FlattenHierarchy : BindingFlags.Instance);
        }

        // A type by its full name, in mscorlib or any loaded assembly. Array and generic names work as
        // Type.GetType reads them. An unknown name is an error.
        public static Type FindType(string aName)
        {
            var t = (Type)sTypes[aName];
            if (t != null) return t;
            t = Type.GetType(aName, false);
            if (t == null) {
                foreach (Assembly a in AppDomain.CurrentDomain.GetAssemblies()) {
                    t = a.GetType(aName, false);
                    if (t != null) break;
                }
            }
            if (t == null || aName.Length == 0) throw new MemberNotFoundException("Unknown .NET type \"" + aName + "\".");
            lock (sTypes) sTypes[aName] = t;
            return t;
        }

        // Types of a newly loaded assembly may answer names that failed before; nothing negative is kept.

        static MethodBase Pick(List<MethodBase> aCandidates, string aWhat, uint aId)
        {
            MethodBase best = null;
            foreach (MethodBase m in aCandidates) {
                if (m.IsGenericMethodDefinition) continue;
                if (!Signatures.Matches(aId, m.GetParameters())) continue;
                // The same list twice: a member that hides an inherited one wins over it.
                if (best == null || m.DeclaringType.IsSubclassOf(best.DeclaringType)) best = m;
                else if (!best.DeclaringType.IsSubclassOf(m.DeclaringType))
                    throw new AmbiguousMatchException(aWhat + " with signature ID " + aId + " is ambiguous.");
            }
            if (best == null) {
                string list = Signatures.FixedList(aId);
                throw new MemberNotFoundException(aWhat + " has no overload with signature ID " + aId +
                                                  (aId == 0 ? " (no parameters)" : list != null ? " (" + list + ")" : "") + ".");
            }
            return best;
        }

        static Member Find(Type aType, string aName, uint aId, int aKind, bool aStatic, Func<Member> aMake)
        {
            var key = new Key { Type = aType, Name = aName, Id = aId, Kind = aKind, IsStatic = aStatic };
            var m = (Member)sMembers[key];
            if (m != null) return m;
            m = aMake();
            // Two threads may find the same member at once: both then use the one kept first.
            lock (sMembers) {
                var first = (Member)sMembers[key];
                if (first != null) return first;
                sMembers[key] = m;
            }
            return m;
        }

        public static MethodMember Method(Type aType, string aName, uint aId, bool aStatic)
        {
            return (MethodMember)Find(aType, aName, aId, KindMethod, aStatic, () => {
                var all = new List<MethodBase>();
                foreach (MethodInfo mi in aType.GetMethods(Flags(aStatic)))
                    if (mi.Name == aName) all.Add(mi);
                string what = (aStatic ? "Static method " : "Method ") + aType.FullName + "." + aName;
                if (all.Count == 0) throw new MemberNotFoundException(what + " does not exist.");
                return new MethodMember(aType, Pick(all, what, aId));
            });
        }

        public static MethodMember Constructor(Type aType, uint aId)
        {
            return (MethodMember)Find(aType, ".ctor", aId, KindConstructor, true, () => {
                var all = new List<MethodBase>(aType.GetConstructors(BindingFlags.Public | BindingFlags.Instance));
                return new MethodMember(aType, Pick(all, "Constructor of " + aType.FullName, aId));
            });
        }

        public static Member Create(Type aType, uint aId)
        {
            return Find(aType, "", aId, KindCreate, true, () => new Creator(aType, aId));
        }

        public static Member Property(Type aType, string aName, bool aStatic, bool aWrite)
        {
            return Find(aType, aName, 0, aWrite ? KindSet : KindGet, aStatic, () => new PropertyMember(aType, aName, aStatic, aWrite));
        }

        public static Member Field(Type aType, string aName, bool aStatic, bool aWrite)
        {
            return Find(aType, aName, 0, aWrite ? KindFieldSet : KindFieldGet, aStatic, () => {
                FieldInfo f = aType.GetField(aName, Flags(aStatic));
                if (f == null)
                    throw new MemberNotFoundException((aStatic ? "Static field " : "Field ") + aType.FullName + "." + aName + " does not exist.");
                return new FieldMember(aType, f, aWrite);
            });
        }
    }
}
