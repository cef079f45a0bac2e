#pragma once
// What the registry's windows give the data module. The program plugs its windows in at
// start (src/registry/ui/); velaro-cli has none, and the operations that need a dialog then
// act as if the operator had cancelled.

class Tdm;

namespace data {

class RegistryDialogs {
 public:
  virtual ~RegistryDialogs() = default;
  // Shows the dialog of the kind of the current ttRICHIEDENTI row (asking the kind first when
  // it is empty; a dismissed chooser leaves it empty). True when the dialog closed with OK.
  // Neither posts nor cancels: the caller does.
  virtual bool editRichiedente() = 0;
  // Shows the pick list of kind dm.SelTipo modally; it leaves the choice in dm.SelId.
  virtual void seleziona() = 0;
};

}  // namespace data
