// Wrapforge.dll: the class generator's assembly as far as the IDE integration drives it. It opens no
// windows; what a command does is reported through OnMessage.
//
// The generator file (the project's ".dvp") is plain text, one "key=value" entry per line; blank lines
// and lines starting with '#' are ignored:
//   AutoGenerate=true|false   the project's automatic-generation setting
//   Assembly=<path or name>   an assembly whose types the project uses (a path, or a name to load)
//   Type=<full type name>     a type to generate a proxy for
// AutoGenerate reports one message per step and returns false at the first entry it cannot honour;
// when the file's setting is off (or the file has none), it only reports so and returns true.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;

[assembly: AssemblyTitle("Wrapforge")]
[assembly: AssemblyVersion("1.4.0.0")]

namespace Wrapforge
{
    public class DelphiIdeWithDvp
    {
        public delegate void MessageEventHandler(string msg);
        public event MessageEventHandler OnMessage;

        readonly string mProjectPN;

        public DelphiIdeWithDvp(string projectPN)
        {
            mProjectPN = projectPN ?? "";
        }

        void Report(string aText)
        {
            MessageEventHandler h = OnMessage;
            if (h != null) h(aText);
        }

        List<KeyValuePair<string, string>> ReadEntries()
        {
            var entries = new List<KeyValuePair<string, string>>();
            if (mProjectPN.Length == 0 || !File.Exists(mProjectPN)) return entries;
            foreach (string raw in File.ReadAllLines(mProjectPN)) {
                string line = raw.Trim();
                if (line.Length == 0 || line.StartsWith("#")) continue;
                int eq = line.IndexOf('=');
                string key = eq < 0 ? line : line.Substring(0, eq).Trim();
                string value = eq < 0 ? "" : line.Substring(eq + 1).Trim();
                entries.Add(new KeyValuePair<string, string>(key, value));
            }
            return entries;
        }

        void Show(string aWhat)
        {
            Report("Showing " + aWhat + " for " + (mProjectPN.Length == 0 ? "no project" : mProjectPN));
        }

        public void ShowAllAsms() { Show("all assemblies"); }
        public void ShowGacAsms() { Show("the global assembly cache's assemblies"); }
        public void ShowUserAsms() { Show("the user's assemblies"); }

        public void ShowUsedTypes()
        {
            Show("the used types");
            foreach (var e in ReadEntries())
                if (e.Key == "Type") Report("Used type: " + e.Value);
        }

        public bool GetAutoGenerate()
        {
            foreach (var e in ReadEntries())
                if (e.Key == "AutoGenerate") return string.Equals(e.Value, "true", StringComparison.OrdinalIgnoreCase);
            return false;
        }

        public void SetAutoGenerate(bool value)
        {
            if (mProjectPN.Length == 0) throw new InvalidOperationException("No generator file is set for this project.");
            var lines = new List<string>();
            bool done = false;
            string setting = "AutoGenerate=" + (value ? "true" : "false");
            if (File.Exists(mProjectPN)) {
                foreach (string raw in File.ReadAllLines(mProjectPN)) {
                    string t = raw.Trim();
                    if (!t.StartsWith("#") && t.Split('=')[0].Trim() == "AutoGenerate") {
                        if (!done) lines.Add(setting);
                        done = true;
                    } else {
                        lines.Add(raw);
                    }
                }
            }
            if (!done) lines.Insert(0, setting);
            File.WriteAllLines(mProjectPN, lines.ToArray());
        }

        public void ShowAndGenerate()
        {
            Show("the class generator");
            Generate();
        }

        // The compile hook's call: with the project's setting off it generates nothing and lets the
        // compile go on.
        public bool AutoGenerate()
        {
            if (File.Exists(mProjectPN) && !GetAutoGenerate()) {
                Report("Automatic generation is off for " + mProjectPN);
                return true;
            }
            Report("Automatic generation for " + mProjectPN);
            return Generate();
        }

        bool Generate()
        {
            if (!File.Exists(mProjectPN)) {
                Report("Generator file not found: " + mProjectPN);
                return false;
            }
            var loaded = new List<Assembly>(AppDomain.CurrentDomain.GetAssemblies());
            int types = 0;
            foreach (var e in ReadEntries()) {
                switch (e.Key) {
                case "AutoGenerate":
                    break;
                case "Assembly":
                    try {
                        Assembly a = File.Exists(e.Value) ? Assembly.LoadFrom(e.Value) : Assembly.Load(e.Value);
                        loaded.Add(a);
                        Report("Assembly " + a.GetName().Name + " " + a.GetName().Version);
                    } catch (Exception ex) {
                        Report("Cannot load assembly " + e.Value + ": " + ex.Message);
                        return false;
                    }
                    break;
                case "Type": {
                    Type t = Type.GetType(e.Value, false);
                    for (int i = 0; t == null && i < loaded.Count; i++) t = loaded[i].GetType(e.Value, false);
                    if (t == null) {
                        Report("Unknown type " + e.Value);
                        return false;
                    }
                    Report("Type " + t.FullName + ": " + t.GetMembers(BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static).Length + " public members");
                    types++;
                    break;
                }
                default:
                    Report("Unknown entry " + e.Key);
                    return false;
                }
            }
            Report("Generated " + types + " types");
            return true;
        }
    }

    public class DelphiIDE
    {
    }
}
