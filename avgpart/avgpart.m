% avgpart help placeholder
