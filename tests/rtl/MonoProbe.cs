// The .NET side's view of the registry and of number text, for the interop tests of the rtl layer.
using System;
using System.Globalization;
using Microsoft.Win32;

static class MonoProbe {
  static int Main(string[] args) {
    switch (args[0]) {
    case "write-registry": WriteRegistry(); return 0;
    case "read-registry": ReadRegistry(); return 0;
    case "parse": Parse(); return 0;
    case "separators": Separators(); return 0;
    case "cultures": Cultures(); return 0;
    default: Console.Error.WriteLine("unknown mode " + args[0]); return 2;
    }
  }

  static void WriteRegistry() {
    foreach (RegistryKey root in new[] { Registry.CurrentUser, Registry.LocalMachine }) {
      using (RegistryKey key = root.CreateSubKey("Software\\Duvolen Probe\\Written")) {
        key.SetValue("Int", -5, RegistryValueKind.DWord);
        key.SetValue("QWord", 1234567890123L, RegistryValueKind.QWord);
        key.SetValue("String", "e:\\Transient\\ <&> \u00e9", RegistryValueKind.String);
        key.SetValue("Expand", "%HOME%/x", RegistryValueKind.ExpandString);
        key.SetValue("Bytes", new byte[] { 0, 255, 16, 32, 7 }, RegistryValueKind.Binary);
        key.SetValue("Multi", new[] { "a", "", "b c" }, RegistryValueKind.MultiString);
      }
    }
  }

  // Prints what the native side wrote under Software\Duvolen Probe\Native, one value a line.
  static void ReadRegistry() {
    using (RegistryKey key = Registry.CurrentUser.OpenSubKey("Software\\Duvolen Probe\\Native")) {
      if (key == null) {
        Console.WriteLine("no key");
        return;
      }
      foreach (string name in new[] { "Int", "QWord", "String", "Expand", "Bytes", "Multi", "Bool" }) {
        object value = key.GetValue(name, null, RegistryValueOptions.DoNotExpandEnvironmentNames);
        string text;
        if (value == null) {
          text = "<missing>";
        } else if (value is byte[]) {
          text = BitConverter.ToString((byte[])value);
        } else if (value is string[]) {
          text = string.Join("|", (string[])value);
        } else {
          text = Convert.ToString(value, CultureInfo.InvariantCulture);
        }
        Console.WriteLine(name + "=" + key.GetValueKind(name) + ":" + text);
      }
    }
  }

  // The culture Mono makes current when LC_ALL holds the given locale name, the way Mono 6.8 derives
  // it: the name up to a '.' or '@', its first '_' turned into '-', in lower case, made a specific
  // culture (a language alone gives its specific culture, an unknown region falls back to its
  // language); a name it has no specific culture for, the empty name included, gives the invariant
  // culture.
  static CultureInfo CultureOfLocaleName(string aName) {
    string name = aName.Split('.')[0].Split('@')[0];
    int underscore = name.IndexOf('_');
    if (underscore >= 0) {
      name = name.Substring(0, underscore) + "-" + name.Substring(underscore + 1);
    }
    try {
      return CultureInfo.CreateSpecificCulture(name.ToLowerInvariant());
    } catch (Exception) {
      // Mono takes the invariant culture whatever the failure (a neutral culture without a mapping
      // to a specific one raises NotImplementedException).
      return CultureInfo.InvariantCulture;
    }
  }

  // For each locale name of the input, the name of the culture Mono would take from it and that
  // culture's decimal separator.
  static void Separators() {
    string line;
    while ((line = Console.ReadLine()) != null) {
      CultureInfo culture = CultureOfLocaleName(line);
      Console.WriteLine(line + " " + (culture.Name.Length > 0 ? culture.Name : "invariant") + " " +
                        culture.NumberFormat.NumberDecimalSeparator);
    }
  }

  // Mono's own cultures as locale names ("de_CH", "sr_Latn-RS", "tg"), one a line.
  static void Cultures() {
    foreach (CultureInfo culture in CultureInfo.GetCultures(CultureTypes.AllCultures)) {
      if (culture.Name.Length > 0) {
        int dash = culture.Name.IndexOf('-');
        Console.WriteLine(dash < 0
                              ? culture.Name
                              : culture.Name.Substring(0, dash) + "_" + culture.Name.Substring(dash + 1));
      }
    }
  }

  // Each line of input parsed under the culture that LANG gives, as double and as decimal.
  static void Parse() {
    CultureInfo current = CultureInfo.CurrentCulture;
    Console.WriteLine("culture " + (current.Name.Length > 0 ? current.Name : "invariant") + " " +
                      current.NumberFormat.NumberDecimalSeparator);
    string line;
    while ((line = Console.ReadLine()) != null) {
      string d;
      string m;
      double dv;
      decimal mv;
      d = double.TryParse(line, NumberStyles.Float, CultureInfo.CurrentCulture, out dv)
              ? dv.ToString("R", CultureInfo.InvariantCulture) : "fail";
      m = decimal.TryParse(line, NumberStyles.Float, CultureInfo.CurrentCulture, out mv)
              ? mv.ToString(CultureInfo.InvariantCulture) : "fail";
      Console.WriteLine(d + " " + m);
    }
  }
}
