// Metric selection: the one table that turns a metric code into a distance measure.
#include "internal.h"

namespace cluster {

DistanceMeasure setmetric(char metric) {
  switch (metric) {
    case 'b': return cityblock;
    case 'c': return correlation;
    case 'a': return acorrelation;
    case 'u': return ucorrelation;
    case 'x': return uacorrelation;
    case 's': return spearman;
    case 'k': return kendall;
    default: return euclid;  // 'e' and every code outside the table
  }
}

}  // namespace cluster
