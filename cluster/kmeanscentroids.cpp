// The centroid table of kcluster: the means or medians of the working partition, once per
// iteration, with the bits of getclustermeans and getclustermedians.
#include "kmeans.h"

namespace cluster {

CentroidTable::CentroidTable(const Items& items, int nclusters, char method)
    : items_(items),
      nclusters_(nclusters),
      method_(method),
      rows_(items.transpose ? items.ndims() : nclusters),
      medianscratch_(scratchif<double>(method == 'm', items.nitems())) {
  if (method == 'm' && !medianscratch_) return;
  if (!makedatamask(rows_, items.transpose ? nclusters : items.ndims(), &data_, &mask_)) {
    data_ = nullptr;
    mask_ = nullptr;
  }
}

CentroidTable::~CentroidTable() {
  if (data_) freedatamask(rows_, data_, mask_);
}

void CentroidTable::compute(const int work[], const int counts[], UnitKernel* unit,
                            const unsigned char changed[], bool gathered, common::Team& team) {
  const Items& it = items_;
  if (method_ == 'm') {
    getclustermedians(nclusters_, it.nrows, it.ncols, it.data, it.mask, work, data_, mask_,
                      it.transpose, medianscratch_.get());
  } else if (!unit) {
    getclustermeans(nclusters_, it.nrows, it.ncols, it.data, it.mask, work, data_, mask_,
                    it.transpose);
  } else {
    // Unit case: every member has every value, so a cell's count is its cluster's count.
    unit->means(work, counts, changed, data_, gathered, team);
    for (int j = 0; j < nclusters_; j++)
      if (changed[j])
        for (int d = 0; d < it.ndims(); d++) mask_[j][d] = counts[j] > 0;
  }
  if (unit) unit->setcentroids(data_, counts, changed);
}

}  // namespace cluster
