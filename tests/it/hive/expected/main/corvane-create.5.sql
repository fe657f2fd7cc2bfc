CREATE DATABASE IF NOT EXISTS `sales`;

CREATE TABLE IF NOT EXISTS `sales`.`orders` (
  `id` BIGINT NULL  COMMENT "order id",
  `customer` STRING NULL  COMMENT "who \"ordered\"",
  `amount` DECIMAL(12, 2) NULL  COMMENT "",
  `created` DATETIME NULL  COMMENT "",
  `dt` STRING NULL  COMMENT "day"
) ENGINE=olap
DUPLICATE KEY(`id`)
COMMENT "orders table"
DISTRIBUTED BY HASH(`id`) BUCKETS 18
PROPERTIES (
  "replication_num" = "3"
);
