#pragma once
// A yuan amount as the account's ledger writes it, for every text that names what something
// cost or will cost: rounded to thousandths (the service charges in milli-yuan), two decimals
// unless the third one is needed ("¥0.10", "¥0.064", "¥1.50").

#include <QString>

namespace tesk::desktop {

QString yuanAmountText(double yuan);

} // namespace tesk::desktop
