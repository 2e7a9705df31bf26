% frontrank help placeholder
