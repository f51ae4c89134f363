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

  // For each locale name of the input, the decimal separator of the culture of that name, or "?"
  // when Mono has no culture of that exact name.
  static void Separators() {
    string line;
    while ((line = Console.ReadLine()) != null) {
      string name = line.Split('.')[0].Split('@')[0];
      string separator;
      try {
        separator = new CultureInfo(name.Replace('_', '-')).NumberFormat.NumberDecimalSeparator;
      } catch (CultureNotFoundException) {
        separator = "?";
      }
      Console.WriteLine(line + " " + separator);
    }
  }

  // Each line of input parsed under the culture that LANG gives, as double and as decimal.
  static void Parse() {
    Console.WriteLine("culture " + CultureInfo.CurrentCulture.Name + " " +
                      CultureInfo.CurrentCulture.NumberFormat.NumberDecimalSeparator);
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
