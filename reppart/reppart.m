% reppart help placeholder
